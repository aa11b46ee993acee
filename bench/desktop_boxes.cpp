// The main window with a big message, as a user meets it: a message of one line (a scrambled
// message has no line breaks) pasted into InputBox, Decrypt and Encrypt until OutputBox is
// painted, and Select All plus Copy out of OutputBox; then a Polish message of the same length
// encrypted with Mail-Safe Output checked and the block decrypted again. On the offscreen
// platform:
//   desktop_boxes [MIB [ROUNDS]]      (10 MiB, 5 rounds)
// Prints each action's median CPU time (user and system) and wall time over the rounds, and those
// of the first round, which alone takes the page faults of memory new to the process; and the
// growth of peak resident memory over the whole run, per character of the message.
//
// Then InputBox holding MIB MiB of the message, of spaces alone, and of one word: fifty steps
// each of Down, of typing a character, and of a blink of the caret (a repaint), with the median
// CPU time of a step; and what a screen reader asks of a text of MIB MiB (the character, word, line
// and sentence at an offset in the middle), with the median time of a question.

#include <sys/resource.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/message/transform.h"
#include "forms/main_window.h"
#include "forms/windows.h"
#include "platform/application.h"
#include "platform/single_byte_text.h"

namespace {

constexpr char kKey[] = "01101001011010010110100101101001";

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakKib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Mail-like words and spaces, some letters past ASCII, and no line break.
std::string OneLineMessage(std::size_t size) {
  static const char* const kWords[] = {"meet",
                                       "me",
                                       "at",
                                       "noon",
                                       "caf\xE9",
                                       "na\xEFve",
                                       "the",
                                       "quarterly",
                                       "report",
                                       "\x80"
                                       "5",
                                       "tomorrow"};
  std::string text;
  text.reserve(size + 16);
  for (unsigned i = 0; text.size() < size; ++i) {
    text += kWords[(i * 7 + i / 3) % std::size(kWords)];
    text += ' ';
  }
  text.resize(size);
  return text;
}

// The same words in Polish, characters the code page cannot carry: the message travels as UTF-8.
QString PolishMessage(std::size_t size) {
  static const char* const kWords[] = {"spotkajmy",
                                       "si\u0119",
                                       "w",
                                       "po\u0142udnie",
                                       "\u017c\u00f3\u0142\u0107",
                                       "g\u0119\u015bl\u0105",
                                       "ja\u017a\u0144",
                                       "raport",
                                       "jutro"};
  QString text;
  text.reserve(static_cast<qsizetype>(size) + 16);
  for (unsigned i = 0; static_cast<std::size_t>(text.size()) < size; ++i) {
    text += QString::fromUtf8(kWords[(i * 7 + i / 3) % std::size(kWords)]);
    text += QLatin1Char(' ');
  }
  text.truncate(static_cast<qsizetype>(size));
  return text;
}

struct Timing {
  std::vector<double> cpu;
  std::vector<double> wall;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Time(Timing& timing, const std::function<void()>& action) {
  QElapsedTimer wall;
  const double cpu = CpuSeconds();
  wall.start();
  action();
  timing.cpu.push_back(CpuSeconds() - cpu);
  timing.wall.push_back(static_cast<double>(wall.nsecsElapsed()) / 1e9);
}

// The median CPU time of one of `steps` calls of `step`, after a first call not counted.
double PerStep(int steps, const std::function<void()>& step) {
  step();
  std::vector<double> times;
  for (int i = 0; i < steps; ++i) {
    const double cpu = CpuSeconds();
    step();
    times.push_back(CpuSeconds() - cpu);
  }
  return Median(times);
}

void SendKey(QWidget* widget, Qt::Key key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &release);
}

// Steps in the middle of a box holding `text`.
void Steps(quillnet::ui::Memo* box, const char* what, const QString& text) {
  box->setPlainText(text);
  box->setFocus();
  box->SetSelection(box->toPlainText().size() / 2, box->toPlainText().size() / 2);
  const double down = PerStep(50, [&] { SendKey(box, Qt::Key_Down); });
  const double typing = PerStep(50, [&] {
    SendKey(box, Qt::Key_A, QStringLiteral("a"));
    box->viewport()->repaint();
  });
  const double blink = PerStep(50, [&] { box->viewport()->repaint(); });
  std::printf("  %-12s %zu lines: Down %.3f ms, typing %.3f ms, a blink %.3f ms (CPU, median)\n",
              what, box->LineStarts().size(), down * 1e3, typing * 1e3, blink * 1e3);
}

// What a screen reader asks, in the middle of the box's text.
void ScreenReader(quillnet::ui::Memo* box) {
  QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(box)->textInterface();
  const int middle = text->characterCount() / 2;
  const std::pair<const char*, QAccessible::TextBoundaryType> kinds[] = {
      {"character", QAccessible::CharBoundary},
      {"word", QAccessible::WordBoundary},
      {"line", QAccessible::LineBoundary},
      {"sentence", QAccessible::SentenceBoundary}};
  for (const auto& [what, kind] : kinds) {
    int start = 0;
    int end = 0;
    int offset = middle;
    const double each = PerStep(200, [&] {
      text->textAtOffset(offset, kind, &start, &end);
      text->textBeforeOffset(offset, kind, &start, &end);
      text->textAfterOffset(offset, kind, &start, &end);
      offset += 7;
    });
    std::printf("  screen reader, %-9s at, before and after an offset: %.3f ms (CPU, median)\n",
                what, each * 1e3);
  }
}

bool Check(bool good, const char* what) {
  if (!good) std::fprintf(stderr, "desktop_boxes: %s went wrong\n", what);
  return good;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt_application(argc, argv);
  const long mib = argc > 1 ? std::atol(argv[1]) : 10;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (mib <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: desktop_boxes [MIB [ROUNDS]]\n");
    return 2;
  }
  const std::string message = OneLineMessage(static_cast<std::size_t>(mib) << 20);
  const std::string scrambled = quillnet::EncryptText(message, quillnet::KeyBits(kKey));
  const QString scrambled_shown = quillnet::ui::ToDisplay(scrambled);
  const QString polish = PolishMessage(static_cast<std::size_t>(mib) << 20);

  quillnet::ui::Application application;
  quillnet::ui::Windows windows;
  quillnet::ui::CreateWindows(application, windows);
  quillnet::ui::MainWindow* main = windows.Get<quillnet::ui::MainWindow>();
  main->CorrespondentKeyBox()->SetText(kKey);
  main->PublicKeyBox()->SetText(kKey);
  main->show();
  QApplication::processEvents();
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(scrambled_shown);  // copied from a mail before the run
  const long peak_before = PeakKib();

  auto* const decrypt_button = main->findChild<QPushButton*>(QStringLiteral("DecryptButton"));
  auto* const encrypt_button = main->findChild<QPushButton*>(QStringLiteral("EncryptButton"));
  Timing paste, decrypt, encrypt, copy, encrypt_mail_safe, decrypt_mail_safe;
  for (int round = 0; round < rounds; ++round) {
    main->InputBox()->SetText("InputBox\r\n");
    main->OutputBox()->SetText("OutputBox\r\n");
    QApplication::processEvents();
    clipboard->setText(scrambled_shown);  // shares the text, copies nothing
    Time(paste, [&] {
      main->InputBox()->setFocus();
      main->InputBox()->selectAll();
      main->InputBox()->paste();
      main->InputBox()->grab();
    });
    Time(decrypt, [&] {
      decrypt_button->click();
      main->OutputBox()->grab();
    });
    Time(encrypt, [&] {
      encrypt_button->click();
      main->OutputBox()->grab();
    });
    Time(copy, [&] {
      main->OutputBox()->setFocus();
      main->OutputBox()->selectAll();
      main->OutputBox()->copy();
    });
    main->InputBox()->setPlainText(polish);
    main->MailSafeOutputItem()->setChecked(
        true);  // not triggered: the user's settings stay as they are
    Time(encrypt_mail_safe, [&] {
      encrypt_button->click();
      main->OutputBox()->grab();
    });
    main->MailSafeOutputItem()->setChecked(false);
    main->InputBox()->setPlainText(main->OutputBox()->toPlainText());
    Time(decrypt_mail_safe, [&] {
      decrypt_button->click();
      main->OutputBox()->grab();
    });
  }
  const bool polish_good = Check(main->OutputBox()->toPlainText() == polish, "Mail-safe Decrypt");
  const long growth_kib = PeakKib() - peak_before;

  // What the boxes and the clipboard hold is checked after the peak was read.
  const std::string twice = quillnet::EncryptText(scrambled, quillnet::KeyBits(kKey));
  main->InputBox()->SetText(scrambled);
  encrypt_button->click();
  bool good = Check(main->OutputBox()->Text() == twice, "Encrypt") && polish_good;
  good = Check(quillnet::ui::FromDisplay(clipboard->text()) == twice, "Copy") && good;
  decrypt_button->click();
  good = Check(main->OutputBox()->Text() == message, "Decrypt") && good;

  std::printf("desktop boxes, a message of one line of %ld MiB, medians of %d rounds:\n", mib,
              rounds);
  const std::pair<const char*, Timing*> rows[] = {
      {"paste into InputBox", &paste},
      {"Decrypt until OutputBox is painted", &decrypt},
      {"Encrypt until OutputBox is painted", &encrypt},
      {"Select All and Copy out of OutputBox", &copy},
      {"Encrypt Polish, Mail-Safe Output", &encrypt_mail_safe},
      {"Decrypt the mail-safe block", &decrypt_mail_safe}};
  for (const auto& [what, timing] : rows) {
    std::printf("  %-40s %.3f s CPU, %.3f s wall (first round %.3f s CPU, %.3f s wall)\n", what,
                Median(timing->cpu), Median(timing->wall), timing->cpu.front(),
                timing->wall.front());
  }
  std::printf("  peak memory growth %ld KiB: %.1f bytes per character\n", growth_kib,
              static_cast<double>(growth_kib) * 1024.0 / static_cast<double>(message.size()));

  std::printf("steps in %ld MiB in InputBox, medians of 50 steps:\n", mib);
  const qsizetype size = static_cast<qsizetype>(mib) << 20;
  Steps(main->InputBox(), "mail text", quillnet::ui::ToDisplay(message));
  Steps(main->InputBox(), "spaces", QString(size, QLatin1Char(' ')));
  Steps(main->InputBox(), "one word", QString(size, QLatin1Char('x')));
  main->InputBox()->SetText(message);
  ScreenReader(main->InputBox());
  return good ? 0 : 1;
}
