#include "command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "core/files/file_system.h"
#include "core/vector/vector_target.h"
#include "core/version.h"
#include "output.h"

namespace quillnet::cli {

std::string VersionText() {
  return std::string(kProgram) + " " + kVersion +
         "\n"
         "Copyright (C) 2026 The Quillnet developers\n"
         "License MIT: see /usr/share/doc/quillnet/copyright.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n"
         "Vector path: " +
         std::string(quillnet::VectorPathName(quillnet::VectorPath())) + "\n";
}

void CheckCommandWord(int argc, char** argv, const CLI::App& app) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-C" || arg == "--directory") {
      // The folder is the next word and must not be taken for the command. If -C comes last, the
      // loop ends and "no command given" is thrown.
      ++i;
    } else if (arg.starts_with("--directory=") || (arg.starts_with("-C") && arg.size() > 2)) {
    } else if (arg == "-h" || arg == "--help" || arg == "--version") {
      // Help and version need no command, so the words after them are not checked here.
      return;
    } else if (arg.starts_with("-")) {
      throw UsageError("unknown option '" + arg + "'");
    } else {
      if (app.get_subcommands([&arg](const CLI::App* c) { return c->get_name() == arg; }).empty()) {
        throw UsageError("unknown command '" + arg + "'");
      }
      return;
    }
  }
  throw UsageError("no command given");
}

UsageError FromParseError(const CLI::ParseError& e, const CLI::App& app) {
  std::string command;
  const std::vector<const CLI::App*> chosen = app.get_subcommands({});
  for (const CLI::App* c : chosen) {
    if (c->parsed()) command = c->get_name();
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    std::vector<std::string> extra = app.remaining();
    for (const CLI::App* c : chosen) {
      // The chosen command's own leftovers replace the program's, even when it has none; an empty
      // list falls through to CLI11's message below.
      if (c->parsed()) extra = c->remaining();
    }
    if (!extra.empty()) {
      const std::string& first = extra.front();
      return UsageError(
          (first.starts_with("-") ? "unknown option '" : "unexpected argument '") + first + "'",
          command);
    }
  }
  return UsageError(e.what(), command);
}

std::vector<std::string> SplitEmptyValues(int argc, char** argv, const CLI::App& app) {
  std::vector<std::string> taking_values;
  std::vector<const CLI::App*> scopes = app.get_subcommands({});
  scopes.push_back(&app);
  for (const CLI::App* scope : scopes) {
    for (const CLI::Option* option : scope->get_options()) {
      // An option of type size 0 is a flag and takes no value, so it has nothing to split.
      if (option->get_type_size() == 0) continue;
      for (const auto& l : option->get_lnames()) taking_values.push_back("--" + l + "=");
    }
  }
  std::vector<std::string> words(argv, argv + argc);
  for (auto word = words.begin() + 1; word != words.end() && *word != "--"; ++word) {
    // Only a whole word matches: "--to=" is split, "--to=x" stays as it is.
    if (std::find(taking_values.begin(), taking_values.end(), *word) == taking_values.end()) {
      continue;
    }
    // Dropping the "=" turns "--to=" into "--to", and the empty text goes in behind it. The
    // insertion can move the vector's storage, so word takes the returned iterator; it points at
    // the empty text, and the loop goes on after that.
    word->pop_back();
    word = words.insert(word + 1, "");
  }
  return words;
}

void RefuseEmptyValues(const CLI::App& app) {
  std::vector<std::pair<const CLI::App*, std::string>> scopes = {{&app, ""}};
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->parsed()) scopes.emplace_back(command, command->get_name());
  }
  for (const auto& [scope, command] : scopes) {
    for (const CLI::Option* option : scope->get_options()) {
      if (option->get_positional() || option->get_type_size() == 0) continue;  // flags
      const auto& given = option->results();
      // One empty value among several is enough to refuse the option.
      if (option->count() == 0 || std::find(given.begin(), given.end(), "") == given.end()) {
        continue;
      }
      std::string names;
      // Joins the short and long names with slashes, so an option with both reads like
      // "-C/--directory".
      for (const auto& s : option->get_snames()) names += (names.empty() ? "-" : "/-") + s;
      for (const auto& l : option->get_lnames()) names += (names.empty() ? "--" : "/--") + l;
      const std::string& what = option->get_option_text();
      throw UsageError(names + " needs " +
                           (what == "DIR"    ? "a folder"
                            : what == "FILE" ? "a file name"
                                             : "a name") +
                           ", not an empty text",
                       command);
    }
  }
}

void EnterFolder(const std::string& folder) {
  if (::chdir(folder.c_str()) == 0) return;
  const int err = errno;
  struct stat st {};
  if (err == ENOENT) throw IoError(IoError::kFileNotFound, folder + " does not exist");
  if (err == ENOTDIR) {
    // A name under something that is not a folder does not exist either.
    if (::stat(folder.c_str(), &st) != 0) {
      throw IoError(IoError::kFileNotFound, folder + " does not exist");
    }
    throw IoError(IoError::kInvalidFilename, folder + " is not a folder");
  }
  throw FileError(folder, err);
}

int ReportUsageError(const UsageError& e) {
  const std::string command = e.command().empty() ? "" : " " + e.command();
  std::cerr << kProgram << ": " << ForTerminal(WithFullStop(e.what())) << "\nTry '" << kProgram
            << command << " --help' for more information.\n";
  return 2;
}

}  // namespace quillnet::cli
