// The main window with messages in any language and the mail-safe form: what a user types comes
// back from Decrypt exactly, the desktop agrees byte for byte with the core functions the
// companion uses, a changed block is an error with no message shown, and the choice of form is
// remembered in the user's settings.

#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/mail_safe/mail_safe.h"
#include "core/message/message_text.h"
#include "core/message/transform.h"
#include "core/pipeline.h"
#include "forms/main_window.h"
#include "platform/single_byte_text.h"
#include "platform/user_settings.h"
#include "support/mail_manglings.h"
#include "support/mail_sources.h"
#include "ui_test.h"

namespace quillnet::ui::testing {
namespace {

constexpr char kKey[] = "01101001011010010110100101101001";

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string Utf8(const QString& text) { return text.toStdString(); }

// What a user does: the text goes onto the clipboard (copied from a box or a mail), then Select
// All and Paste in the input box.
void PasteInto(Memo* box, const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  box->selectAll();
  box->paste();
}

enum class Form { kDesign, kMailSafe };

struct MessageCase {
  const char* what;
  std::string message;  // UTF-8, '\n' for a line break
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.what; }

const MessageCase kMessages[] = {
    {"ascii", "Meet me at noon."},
    {"code_page_letters", "caf\u00e9 na\u00efve \u2013 \u20ac5 \u201equoted\u201c \u0152uvre"},
    {"polish",
     "Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144, \u017c\u00f3\u0142\u0107"},
    {"russian",
     "\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 \u044d\u0442\u0438\u0445"},
    {"greek",
     "\u039e\u03b5\u03c3\u03ba\u03b5\u03c0\u03ac\u03b6\u03c9 \u03c4\u03b7\u03bd "
     "\u03c8\u03c5\u03c7\u03ae"},
    {"hebrew", "\u05d3\u05d2 \u05e1\u05e7\u05e8\u05df \u05e9\u05d8 \u05d1\u05d9\u05dd"},
    {"arabic",
     "\u0646\u0635 \u062d\u0643\u064a\u0645 \u0644\u0647 \u0633\u0631 \u0642\u0627\u0637\u0639"},
    {"chinese", "\u6211\u80fd\u541e\u4e0b\u73bb\u7483\u800c\u4e0d\u4f24\u8eab\u4f53"},
    {"japanese", "\u3044\u308d\u306f\u306b\u307b\u3078\u3068 \u3061\u308a\u306c\u308b\u3092"},
    {"emoji", "Party at 8 \U0001F389\U0001F44D\U0001F3FD"},
    {"line_breaks", "Dzie\u0144 dobry,\nline two \u03c9\n\n\u4e2d\u6587 last\n"},
    {"code_page_line_breaks", "first line\nsecond line\n\nlast"},
    {"mark_characters", "\u00ef\u00bb\u00bf, the mark's bytes as letters"},
    {"tab_and_control_picture", "tab\there, \u2400 and \u4e2d"},
};

struct RoundTrip {
  MessageCase message;
  Form form;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
  *os << c.message.what << (c.form == Form::kMailSafe ? " mail-safe" : " design form");
}

std::vector<RoundTrip> AllRoundTrips() {
  std::vector<RoundTrip> trips;
  for (const MessageCase& message : kMessages) {
    trips.push_back({message, Form::kDesign});
    trips.push_back({message, Form::kMailSafe});
  }
  return trips;
}

// What the companion's core functions make of a message, and of a scrambled text.
std::string CoreEncrypt(const std::string& message, Form form) {
  return Scramble(message, kKey,
                  form == Form::kMailSafe ? ScrambledForm::kMailSafe : ScrambledForm::kClassic);
}

std::string CoreDecrypt(const std::string& text) { return Restore(text, kKey).message; }

class MailSafeWindowTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    main_ = windows_.Get<MainWindow>();
    main_->show();
    main_->CorrespondentKeyBox()->SetText(kKey);
    main_->PublicKeyBox()->SetText(kKey);
  }

  void ChooseForm(Form form) {
    if (main_->MailSafeOutputItem()->isChecked() != (form == Form::kMailSafe)) {
      main_->MailSafeOutputItem()->trigger();
    }
    ASSERT_EQ(main_->MailSafeOutputItem()->isChecked(), form == Form::kMailSafe);
  }

  QString Encrypt(const std::string& message) {
    PasteInto(main_->InputBox(), Q(message));
    QTest::mouseClick(Button(main_, "EncryptButton"), Qt::LeftButton);
    return main_->OutputBox()->toPlainText();
  }

  QString Decrypt(const QString& text) {
    PasteInto(main_->InputBox(), text);
    QTest::mouseClick(Button(main_, "DecryptButton"), Qt::LeftButton);
    return main_->OutputBox()->toPlainText();
  }

  MainWindow* main_ = nullptr;
};

class MessageRoundTripTest : public MailSafeWindowTest,
                             public ::testing::WithParamInterface<RoundTrip> {};

// Typed, encrypted, copied back and decrypted, a message in any language comes back exactly,
// in either form.
TEST_P(MessageRoundTripTest, DecryptingTheOutputGivesBackTheMessage) {
  const auto& [c, form] = GetParam();
  ChooseForm(form);
  const QString output = Encrypt(c.message);
  EXPECT_EQ(Utf8(main_->InputBox()->toPlainText()), c.message);
  if (form == Form::kMailSafe) {
    EXPECT_TRUE(output.startsWith(QStringLiteral("-----BEGIN QUILLNET MESSAGE-----\n")))
        << Utf8(output);
  }
  EXPECT_EQ(BoxCount(), 0u);

  EXPECT_EQ(Utf8(Decrypt(output)), c.message);
  EXPECT_EQ(BoxCount(), 0u);
}

// The desktop's output is, byte for byte, what the core functions make of the message; the
// desktop decrypts what they make, and they decrypt what it makes.
TEST_P(MessageRoundTripTest, TheDesktopAgreesWithTheCoreFunctions) {
  const auto& [c, form] = GetParam();
  ChooseForm(form);
  const std::string from_desktop = Utf8(Encrypt(c.message));
  EXPECT_EQ(from_desktop, CoreEncrypt(c.message, form));
  EXPECT_EQ(CoreDecrypt(from_desktop), c.message);

  const std::string from_core = CoreEncrypt(c.message, form);
  EXPECT_EQ(Utf8(Decrypt(Q(from_core))), c.message);
  EXPECT_EQ(Utf8(main_->OutputBox()->toPlainText()), CoreDecrypt(from_core));
}

INSTANTIATE_TEST_SUITE_P(Messages, MessageRoundTripTest, ::testing::ValuesIn(AllRoundTrips()),
                         [](const auto& info) {
                           return std::string(info.param.message.what) +
                                  (info.param.form == Form::kMailSafe ? "_mail_safe" : "_design");
                         });

class MailSafeManglingTest : public MailSafeWindowTest,
                             public ::testing::WithParamInterface<MessageCase> {};

// The mail-safe form comes back through what mail programs do to a text on its way.
TEST_P(MailSafeManglingTest, TheMailSafeFormSurvivesTheMail) {
  const MessageCase& c = GetParam();
  ChooseForm(Form::kMailSafe);
  const std::string sent = Utf8(Encrypt(c.message));
  for (const auto& mangling : quillnet::testing::Manglings()) {
    SCOPED_TRACE(mangling.what);
    main_->OutputBox()->SetText("earlier message");
    EXPECT_EQ(Utf8(Decrypt(Q(mangling.apply(sent)))), c.message);
  }
  EXPECT_EQ(BoxCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Messages, MailSafeManglingTest, ::testing::ValuesIn(kMessages),
                         [](const auto& info) { return std::string(info.param.what); });

// A message of code-page characters is scrambled exactly as before messages in any language
// were taken: as the single-byte text of the box.
TEST_F(MailSafeWindowTest, ACodePageMessageGivesTheSameOutputAsBefore) {
  main_->MailSafeOutputItem()->trigger();  // the design's form
  const QString messages[] = {
      QStringLiteral("Meet me at noon."), Q("caf\u00e9 \u20ac5\nsecond line\n\u2400 and \u240d"),
      ToDisplay(AllBytes()),
      ToDisplay("\xEF\xBB"),  // the mark's first two bytes only
  };
  for (const QString& message : messages) {
    SCOPED_TRACE(Utf8(message));
    main_->InputBox()->setPlainText(message);
    Button(main_, "EncryptButton")->click();
    const std::string before = EncryptText(FromDisplay(message), KeyBits(kKey));
    EXPECT_EQ(main_->OutputBox()->Text(), before);
    main_->InputBox()->SetText(before);
    Button(main_, "DecryptButton")->click();
    EXPECT_EQ(main_->OutputBox()->toPlainText(), message);
  }
  EXPECT_EQ(BoxCount(), 0u);
}

// A character the code page cannot carry is no longer refused; a half of a character pair that
// stands alone cannot be written in any encoding and is refused by the default error box,
// naming it, and nothing changes.
TEST_F(MailSafeWindowTest, OnlyAHalfCharacterPairIsRefused) {
  ChooseForm(Form::kDesign);
  main_->InputBox()->setPlainText(Q("price \u20ac5, \u4e2d"));
  Button(main_, "EncryptButton")->click();
  EXPECT_EQ(BoxCount(), 0u);
  EXPECT_EQ(main_->OutputBox()->Text(),
            EncryptText(MessageToBytes("price \u20ac5, \u4e2d"), KeyBits(kKey)));

  for (const Form form : {Form::kDesign, Form::kMailSafe}) {
    ChooseForm(form);
    main_->OutputBox()->SetText("earlier message");
    QString broken = Q("ab\u4e2d");
    broken.append(QChar(0xD83D));  // the first half of an emoji
    broken.append(QStringLiteral("cd"));
    main_->InputBox()->setPlainText(broken);
    const std::size_t boxes = BoxCount();
    Button(main_, "EncryptButton")->click();
    ASSERT_EQ(BoxCount(), boxes + 1);
    EXPECT_EQ(LastBox().caption, QStringLiteral("Quillnet"));
    EXPECT_EQ(LastBox().icon, MessageBox::Icon::Critical);
    EXPECT_TRUE(LastBox().text.contains(QStringLiteral("U+D83D"))) << Utf8(LastBox().text);
    EXPECT_TRUE(LastBox().text.contains(QStringLiteral("position 4"))) << Utf8(LastBox().text);
    EXPECT_TRUE(LastBox().text.endsWith(QLatin1Char('.')));
    EXPECT_EQ(main_->OutputBox()->Text(), "earlier message");
  }
}

// A pasted block holding a lone half of a character pair is refused as well.
TEST_F(MailSafeWindowTest, ABlockWithAHalfCharacterPairIsRefused) {
  QString pasted = QStringLiteral("-----BEGIN QUILLNET MESSAGE-----\nYWJj");
  pasted.append(QChar(0xDC00));
  Decrypt(pasted);
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_TRUE(LastBox().text.contains(QStringLiteral("U+DC00"))) << Utf8(LastBox().text);
}

struct Damage {
  const char* what;
  std::string (*apply)(std::string block);
};

void PrintTo(const Damage& c, std::ostream* os) { *os << c.what; }

class DamagedBlockTest : public MailSafeWindowTest, public ::testing::WithParamInterface<Damage> {};

// A block changed on its way is an error, and the output box is left empty: a wrong message is
// never shown, nor the one decrypted before.
TEST_P(DamagedBlockTest, IsAnErrorAndShowsNoMessage) {
  ChooseForm(Form::kMailSafe);
  const std::string block =
      Utf8(Encrypt("Zdrowie \u017c\u00f3\u0142\u0107, " + std::string(200, 'x')));
  ASSERT_NE(Utf8(Decrypt(Q(block))), "");
  const std::size_t boxes = BoxCount();

  Decrypt(Q(GetParam().apply(block)));
  ASSERT_EQ(BoxCount(), boxes + 1);
  EXPECT_EQ(LastBox().icon, MessageBox::Icon::Critical);
  EXPECT_TRUE(LastBox().text.contains(QStringLiteral("changed on its way")))
      << Utf8(LastBox().text);
  EXPECT_TRUE(main_->OutputBox()->toPlainText().isEmpty())
      << Utf8(main_->OutputBox()->toPlainText());
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedBlockTest,
    ::testing::Values(Damage{"one_character_changed",
                             [](std::string b) {
                               const std::size_t at = b.find('\n') + 10;
                               b[at] = b[at] == 'A' ? 'B' : 'A';
                               return b;
                             }},
                      Damage{"a_line_dropped",
                             [](std::string b) {
                               const std::size_t start = b.find('\n') + 1;
                               return b.erase(start, b.find('\n', start) + 1 - start);
                             }},
                      Damage{"end_cut", [](std::string b) { return b.substr(0, b.size() - 20); }},
                      Damage{"checksum_line_dropped",
                             [](std::string b) {
                               const std::size_t start = b.find("\n=") + 1;
                               return b.erase(start, b.find('\n', start) + 1 - start);
                             }}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- What cannot be restored, and what mail did to a source ----

// A block in a mail program's source, a pager's marks or HTML is restored through the window as
// the core restores it; what cannot be restored is refused by the default error box with its
// reason, and OutputBox and the Status line say that nothing was restored.
TEST_F(MailSafeWindowTest, MailSourcesAreRestoredAndWhatCannotBeIsRefused) {
  const std::string message = "Gr\u00FC\u00DFe \u2013 \u0416\u0443\u043A \U0001F600";
  const std::string block = Scramble(message, kKey, ScrambledForm::kMailSafe);
  for (const auto& reading : quillnet::testing::MailSourceReadings()) {
    SCOPED_TRACE(reading.what);
    EXPECT_EQ(Utf8(Decrypt(Q(reading.apply(block)))), message);
    EXPECT_EQ(BoxCount(), 0u);
    EXPECT_EQ(Utf8(main_->Controls().Get<Memo>("StatusInformation")->toPlainText()),
              "Restored from a mail-safe block; the key matches.");
  }
  const std::string other = "11111111111111111111111111111110";
  const struct Case {
    const char* what;
    std::string key;
    std::string text;
    std::string error;
  } cases[] = {
      {"another key", other, block,
       "This message was not scrambled with this key (UserPublicKey)."},
      {"another key, the block in HTML", other, quillnet::testing::HtmlWithBreaks(block),
       "This message was not scrambled with this key (UserPublicKey)."},
      {"the first line broken inside a word", kKey,
       quillnet::testing::Replace(block, "QUILLNET MESSAGE", "QUILL NET MESSAGE"),
       "The scrambled message was changed on its way: the text holds part of a mail-safe block, "
       "but not its first line (-----BEGIN QUILLNET MESSAGE-----)."},
      {"BEGIN&nbsp;QUILLNET, a letter changed", kKey,
       quillnet::testing::ChangedAfter(
           quillnet::testing::Replace(block, "BEGIN QUILLNET", "BEGIN&nbsp;QUILLNET"),
           "MESSAGE-----\n", 3),
       "The scrambled message was changed on its way: its checksum does not match."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    main_->PublicKeyBox()->SetText(c.key);
    const std::size_t boxes = BoxCount();
    main_->OutputBox()->SetText("earlier message");
    EXPECT_EQ(Decrypt(Q(c.text)), QString());
    ASSERT_EQ(BoxCount(), boxes + 1);
    EXPECT_EQ(Utf8(LastBox().text), c.error);
    EXPECT_EQ(LastBox().icon, MessageBox::Icon::Critical);
    EXPECT_EQ(Utf8(main_->Controls().Get<Memo>("StatusInformation")->toPlainText()),
              "Nothing restored.");
  }
}

// The classic form has no check: a text that restores to no text is shown, with a warning in the
// Status line.
TEST_F(MailSafeWindowTest, TheClassicFormWarnsWhereWhatItRestoresIsNoText) {
  ChooseForm(Form::kDesign);
  const std::string message = "Meet at noon by the old mill, and bring the map and the lamp.";
  const QString classic = Encrypt(message);
  auto status = [this] {
    return Utf8(main_->Controls().Get<Memo>("StatusInformation")->toPlainText());
  };
  EXPECT_EQ(Utf8(Decrypt(classic)), message);
  EXPECT_EQ(status(), "Restored from the classic form.");
  main_->PublicKeyBox()->SetText("11111111111111111111111111111110");
  EXPECT_NE(Utf8(Decrypt(classic)), message);
  EXPECT_EQ(status(), WithFullStop(kClassicLooksWrong));
  EXPECT_EQ(BoxCount(), 0u);
}

// ---- The menu item and the remembered choice ----

// At the first start, with no settings yet, Encrypt writes the mail-safe block, which survives
// mail and knows its key; the design's form is one click away.
TEST_F(MailSafeWindowTest, TheMenuItemIsCheckableAndOnByDefault) {
  QAction* item = main_->MailSafeOutputItem();
  EXPECT_EQ(item, main_->MenuItem("MailSafeOutput1"));
  EXPECT_EQ(item->text(), QStringLiteral("&Mail-Safe Output"));
  EXPECT_TRUE(item->isCheckable());
  EXPECT_TRUE(item->isChecked());
  EXPECT_FALSE(QFileInfo::exists(UserSettingsPath()));
  EXPECT_EQ(Utf8(Encrypt("abc")), Scramble("abc", kKey, ScrambledForm::kMailSafe));
  item->trigger();
  EXPECT_FALSE(item->isChecked());
  EXPECT_EQ(Encrypt("abc"), ToDisplay(EncryptText("abc", KeyBits(kKey))));
}

// The choice holds for a window made later, as for the next start of the program, and only the
// user's settings file in the test's own folder holds it.
TEST_F(MailSafeWindowTest, TheChoiceIsRememberedAcrossWindows) {
  EXPECT_TRUE(UserSettingsPath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
  main_->MailSafeOutputItem()->trigger();
  EXPECT_FALSE(main_->MailSafeOutputItem()->isChecked());
  {
    MainWindow next(windows_);
    EXPECT_FALSE(next.MailSafeOutputItem()->isChecked());
    next.MailSafeOutputItem()->trigger();
    EXPECT_TRUE(next.MailSafeOutputItem()->isChecked());
  }
  MainWindow after(windows_);
  EXPECT_TRUE(after.MailSafeOutputItem()->isChecked());
  EXPECT_EQ(BoxCount(), 0u);
}

// A settings file edited by hand sets the choice only with "true" or "false"; anything else
// leaves the default, mail-safe output.
TEST_F(MailSafeWindowTest, OnlyTrueOrFalseInTheSettingsFileSetsTheItem) {
  const struct {
    const char* line;
    bool checked;
  } cases[] = {
      {"MailSafeOutput=true", true}, {"MailSafeOutput=yes", true},    {"MailSafeOutput=0", true},
      {"MailSafeOutput=", true},     {"MailSafeOutput=false", false}, {"\x01\xff garbage", true},
  };
  QDir().mkpath(QFileInfo(UserSettingsPath()).path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    QFile file(UserSettingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[General]\n");
    file.write(c.line);
    file.write("\n");
    file.close();
    MainWindow window(windows_);
    EXPECT_EQ(window.MailSafeOutputItem()->isChecked(), c.checked);
  }
}

// Something else than a regular file under the settings file's name is neither read (a named
// pipe would hang the start-up) nor replaced: the item starts as by default, checked, and
// choosing it reports the file by name; the choice still holds for the window.
TEST_F(MailSafeWindowTest, ASettingsFileThatIsNoRegularFileIsLeftAlone) {
  const QString path = UserSettingsPath();
  const std::vector<std::pair<const char*, std::function<bool()>>> plants = {
      {"named pipe", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
      {"folder", [&] { return QDir().mkpath(path); }},
      {"huge file",
       [&] {
         QFile file(path);
         return file.open(QIODevice::WriteOnly) && file.resize(1 << 20);
       }},
  };
  for (const auto& [what, plant] : plants) {
    SCOPED_TRACE(what);
    QDir(QFileInfo(path).path()).removeRecursively();
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(plant());
    MainWindow window(windows_);
    EXPECT_TRUE(window.MailSafeOutputItem()->isChecked());
    const std::size_t boxes = BoxCount();
    window.MailSafeOutputItem()->trigger();
    ASSERT_EQ(BoxCount(), boxes + 1);
    EXPECT_TRUE(LastBox().text.contains(path)) << Utf8(LastBox().text);
    EXPECT_FALSE(window.MailSafeOutputItem()->isChecked());
    const QFileInfo after(path);
    EXPECT_FALSE(after.isFile() && after.size() < 1000);
  }
}

TEST_F(MailSafeWindowTest, AnUnwritableSettingsFolderIsReported) {
  // A regular file where the settings folder should be: nothing can be created in it.
  const QString folder = QFileInfo(UserSettingsPath()).path();
  QFile blocker(folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  main_->MailSafeOutputItem()->trigger();
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_TRUE(LastBox().text.contains(QStringLiteral("cannot be written"))) << Utf8(LastBox().text);
  QFile::remove(folder);
}

}  // namespace
}  // namespace quillnet::ui::testing
