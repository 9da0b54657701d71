// The English language library has a text for every language string id the installer uses, and
// the default settings name it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "qv/module.h"

namespace {


std::vector<unsigned> ListedIds() {
  std::ifstream in(QV_LANG_SOURCE_DIR "/string_ids.txt");
  std::vector<unsigned> ids;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') ids.push_back(static_cast<unsigned>(std::stoul(line)));
  return ids;
}

class EnglishLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA(QV_PROGRAM_FOLDER "/QvEnglish.so");
    ASSERT_NE(module_, nullptr) << "the build puts QvEnglish.so into the program folder";
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

TEST_F(EnglishLibrary, HasATextForEveryListedId) {
  const std::vector<unsigned> ids = ListedIds();
  ASSERT_GT(ids.size(), 150u) << "string_ids.txt was not found or is cut short";
  for (unsigned id : ids) {
    char buffer[512] = {};
    EXPECT_GT(LoadStringA(module_, id, buffer, 256), 0) << "no English text for id " << id;
  }
}

// The installer reads a text into 255 characters with its closing NUL: a longer text loses its end,
// and with it the name or number that the message appends after it.
TEST_F(EnglishLibrary, EveryTextFitsWhatTheInstallerReads) {
  std::ifstream in(QV_LANG_SOURCE_DIR "/english.txt");
  std::string line;
  int texts = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const unsigned id = static_cast<unsigned>(std::stoul(line));
    char buffer[4096] = {};
    const int length = LoadStringA(module_, id, buffer, sizeof buffer);
    EXPECT_GT(length, 0) << id;
    EXPECT_LE(length, 254) << "text " << id << " is cut when the installer reads it";
    ++texts;
  }
  EXPECT_GT(texts, 150) << "english.txt was not found or is cut short";
}

TEST_F(EnglishLibrary, TitleTextIsTheProgramName) {
  char buffer[512] = {};
  const int length = LoadStringA(module_, 101, buffer, 256);
  EXPECT_EQ(std::string(buffer, length), "QVN Velmar OS Installer");
}

// The notice before a card write is also the notice before saving a card into an image, which
// only reads the card: its text must not tell the operator that the card will be overwritten.
// The notice before a restore does overwrite the card and says so.
TEST_F(EnglishLibrary, NoticeTextsFitTheActionsThatShowThem) {
  struct Case {
    unsigned id;
    bool saysOverwritten;
  };
  for (const Case c : {Case{181, false}, Case{305, true}}) {
    char buffer[512] = {};
    const std::string text(buffer, LoadStringA(module_, c.id, buffer, 256));
    EXPECT_EQ(text.find("will be overwritten") != std::string::npos, c.saysOverwritten) << c.id << ": " << text;
    EXPECT_NE(text.find("Press OK to go on or Cancel to stop."), std::string::npos) << c.id;
  }
}

TEST(DefaultSettings, NameTheEnglishLibraryWithWindowsLineEnds) {
  std::ifstream in(QV_PROGRAM_FOLDER "/Settings.ini", std::ios::binary);
  ASSERT_TRUE(in.good());
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(content.find("[GENERAL]\r\nLANGUAGEDLL=QvEnglish.so\r\n"), std::string::npos);
  for (size_t at = content.find('\n'); at != std::string::npos; at = content.find('\n', at + 1))
    ASSERT_TRUE(at > 0 && content[at - 1] == '\r') << "a lone line feed at byte " << at;
}

}  // namespace
