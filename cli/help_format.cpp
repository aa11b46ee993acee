/*
 * Builds the help text for the program and for its commands. Describe stores usage and description
 * under a command's name; make_help later finds them by the app's name and takes the rest from
 * CLI11: subcommands, options and footer. Table lays the lists out in two columns and relies on
 * Wrap to keep descriptions within their column.
 */
#include "help_format.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace quillnet::cli {
namespace {

constexpr std::size_t kWidth = 80;

struct Row {
  std::string left;
  std::string right;
};

// Two columns: names on the left, descriptions wrapped on the right.
std::string Table(const std::vector<Row>& rows) {
  std::size_t left_width = 0;
  for (const Row& row : rows) left_width = std::max(left_width, row.left.size());
  // The cap keeps one long name from squeezing all descriptions.
  left_width = std::min<std::size_t>(left_width, 24);
  std::string table;
  for (const Row& row : rows) {
    std::string line = "  " + row.left;
    const std::size_t column = 2 + left_width + 2;
    // With the column at its widest, 2 + 24 + 2 = 28, a name of 24 characters still shares its
    // line; one of 25 gets its own, and the description starts below it.
    if (line.size() + 2 > column) {
      table += line + "\n";
      line.clear();
    }
    line.resize(column, ' ');
    table += line + Wrap(row.right, kWidth - column, column) + "\n";
  }
  return table;
}

std::string OptionNames(const CLI::Option* option) {
  std::string names;
  for (const auto& s : option->get_snames()) names += (names.empty() ? "-" : ", -") + s;
  if (names.empty()) names = "    ";  // long options line up after the short ones
  // A trailing space means that only the padding is there, so no comma is due: "    --raw" against
  // "-o, --output FILE".
  for (const auto& l : option->get_lnames()) names += (names.back() == ' ' ? "--" : ", --") + l;
  if (!option->get_option_text().empty()) names += " " + option->get_option_text();
  return names;
}

}  // namespace

std::string Wrap(const std::string& text, std::size_t width, std::size_t indent) {
  std::istringstream words(text);
  std::string wrapped;
  std::string line;
  for (std::string word; words >> word;) {
    // At width 10, words of 4 and 5 letters share a line (4 + 1 + 5). A word longer than the width
    // is not split and overruns its line.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      wrapped += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return wrapped + line;
}

void HelpFormat::Describe(const std::string& command, std::string arguments,
                          std::string description) {
  text_[command] = {std::move(arguments), std::move(description)};
}

std::string HelpFormat::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const {
  const auto text = text_.find(app->get_name());
  // Alternative forms of the usage are given on lines of their own.
  std::string help;
  std::istringstream forms(text != text_.end() ? text->second.usage : "");
  std::string form;
  std::getline(forms, form);
  help = "Usage: " + name + (form.empty() ? "" : " " + form);
  while (std::getline(forms, form)) help += "\n   or: " + name + " " + form;
  // The program registers an empty description, so its help falls back to the CLI11 one.
  const std::string description = text != text_.end() && !text->second.description.empty()
                                      ? text->second.description
                                      : app->get_description();
  help += "\n" + Wrap(description, kWidth, 0) + "\n";

  std::vector<Row> commands;
  // The empty filter lists all subcommands; without an argument CLI11 would return only those
  // parsed.
  for (const CLI::App* command : app->get_subcommands({})) {
    commands.push_back({command->get_name(), command->get_description()});
  }
  if (!commands.empty()) help += "\nCommands:\n" + Table(commands);

  std::vector<Row> options;
  for (const CLI::Option* option : app->get_options()) {
    // Positionals are left out, as the usage line names them.
    if (option->nonpositional())
      options.push_back({OptionNames(option), option->get_description()});
  }
  if (!options.empty()) help += "\nOptions:\n" + Table(options);

  std::string footer = app->get_footer();
  if (footer.empty() && app->get_parent() != nullptr) footer = app->get_parent()->get_footer();
  if (!footer.empty()) help += "\n" + footer + "\n";
  return help;
}

}  // namespace quillnet::cli
