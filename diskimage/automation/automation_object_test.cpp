/*
 * Tests the disk image automation object from two sides. Client tests register the module, create
 * the object by its ProgID and call members by number with VARIANT arguments, as a script would.
 * Other tests build CDiskImage directly to reach its progress callback and to pass handlers the
 * null strings that a failed conversion produces. The last test checks the text form of a volume
 * check record without any object.
 */
#include <gtest/gtest.h>

#include <string>

#include "automation/check_result_string.h"
#include "automation/disk_image_object.h"
#include "automation/testing/automation_client.h"
#include "qv/registry.h"
#include "qv/service.h"
#include "qv/winerror.h"
#include "volume/volume.h"

namespace {

using autotest::AutomationMachine;
using autotest::Bstr;
using autotest::Client;
using autotest::Code;
using autotest::VarBool;
using autotest::VarBstr;
using autotest::VarI4;
using autotest::VarRef;

// Creates just the registry key and display name; no service is started. A test must call this
// before it creates the object whose initial service switch it checks.
void InstallDiskService(const char* displayName) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, SERVICES_KEY_PATH "\\QvDiskImageSvcx", 0, nullptr,
                            0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The length of a REG_SZ value counts the terminator, hence the + 1.
  RegSetValueExA(key, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(displayName),
                 static_cast<DWORD>(strlen(displayName) + 1));
  RegCloseKey(key);
}

class AutomationObject : public ::testing::Test {
 protected:
  // Runs before each test body, because creating by ProgID needs the registration in place.
  void SetUp() override { ASSERT_EQ(autotest::RegisterModule(), S_OK); }
  AutomationMachine machine_;
};

TEST_F(AutomationObject, StartsFresh) {
  Client client(autotest::CreateByProgId());
  ASSERT_NE(client.Object(), nullptr);
  EXPECT_EQ(client.ImageFilename(), "");
  VARIANT service = client.Get(2);
  EXPECT_EQ(service.vt, VT_BOOL);
  EXPECT_EQ(service.boolVal, VARIANT_FALSE);  // no disk-access service on this machine
  EXPECT_EQ(client.I4(4, {VarBool(false)}), 0);

  // Recognizable values in two of the output arguments, so a failing call that still wrote to them
  // would show.
  LONG diskNum = 77;
  CY size{};
  size.int64 = 5;
  EXPECT_EQ(client.I4(7, {VarRef(VT_I4, &diskNum), VarRef(VT_I4, nullptr), VarRef(VT_I4, nullptr),
                          VarRef(VT_CY, &size), VarRef(VT_I4, nullptr), VarRef(VT_I4, nullptr),
                          VarRef(VT_I4, nullptr), VarRef(VT_I4, nullptr)}),
            Code(ERROR_NOT_READY));
  // Nothing is written by a failing member.
  EXPECT_EQ(diskNum, 77);
  EXPECT_EQ(size.int64, 5);
  // Every open-state query fails the same way.
  LONG reserved = 1234;
  EXPECT_EQ(client.I4(34, {VarRef(VT_I4, nullptr), VarRef(VT_I4, &reserved),
                           VarRef(VT_BSTR, nullptr)}),
            Code(ERROR_NOT_READY));
  EXPECT_EQ(client.I4(13, {}), Code(ERROR_NOT_READY));
  Bstr saved("C:\\nowhere.qmi");
  EXPECT_EQ(client.I4(11, {VarBstr(saved.Get()), VarI4(0), VarBool(true)}), Code(ERROR_NOT_READY));
  // Unlike the queries above, this member answers 0 with no image or disk open.
  EXPECT_EQ(client.I4(14, {}), 0);
}

TEST_F(AutomationObject, ServiceSwitchFollowsTheInstalledService) {
  InstallDiskService("Qv disk access");
  Client client(autotest::CreateByProgId());
  ASSERT_NE(client.Object(), nullptr);
  EXPECT_EQ(client.Get(2).boolVal, VARIANT_TRUE);
  // A number is put where Get returns a VT_BOOL, so the put has to convert it.
  client.Put(2, VarI4(0));
  EXPECT_EQ(client.Get(2).boolVal, VARIANT_FALSE);
  client.Put(2, VarI4(5));  // any nonzero value is true
  EXPECT_EQ(client.Get(2).boolVal, VARIANT_TRUE);
  EXPECT_TRUE(CDiskImage::IsServiceInstalled());
}

TEST_F(AutomationObject, ImageFilenameTakesTheAnsiRoundTrip) {
  Client client(autotest::CreateByProgId());
  ASSERT_NE(client.Object(), nullptr);
  struct Case {
    std::u16string put;
    std::u16string got;
  } cases[] = {
      {u"C:\\cards\\card.qmi", u"C:\\cards\\card.qmi"},
      {u"C:\\Kärtchen €.qmi", u"C:\\Kärtchen €.qmi"},  // both are in the ANSI code page
      {u"C:\\Ωmega.qmi", u"C:\\?mega.qmi"},             // this one is not
      {u"", u""},
  };
  // The name is stored as ANSI and widened again on reading, so a character outside the code page
  // comes back as a question mark.
  for (const Case& c : cases) {
    Bstr name(c.put);
    client.Put(1, VarBstr(name.Get()));
    VARIANT got = client.Get(1);
    ASSERT_EQ(got.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(got.bstrVal, SysStringLen(got.bstrVal)), c.got);
    // Frees the BSTR that Get handed over.
    VariantClear(&got);
  }
}

TEST_F(AutomationObject, ProgressKeepsThePercentageAndCancels) {
  // Made without a Client, so the test holds the reference itself and must call Release last,
  // after the final use of engine.
  auto* object = new CDiskImage;
  DiskImageEngine& engine = object->Engine();
  struct Case {
    uint64_t position, total;
    LONG percentage;
  } cases[] = {{0, 200, 0}, {50, 200, 25}, {199, 200, 99}, {200, 200, 100}, {7, 0, 0}};
  // The percentage is rounded down: 199 of 200 is 99.5 and reads 99, so 100 appears only at the
  // end. A total of 0 gives 0 instead of a division by zero.
  for (const Case& c : cases) {
    ASSERT_NE(engine.GetProgressCallback(), nullptr);
    EXPECT_TRUE(engine.GetProgressCallback()(engine.GetProgressContext(), c.position, c.total));
    EXPECT_EQ(object->ProgressFunc(0), c.percentage) << c.position << "/" << c.total;
  }
  // A set cancel flag stops the next report and stays until the reset.
  object->ProgressFunc(1);
  EXPECT_FALSE(engine.GetProgressCallback()(engine.GetProgressContext(), 1, 4));
  EXPECT_FALSE(engine.GetProgressCallback()(engine.GetProgressContext(), 2, 4));
  // The refused report of 2 out of 4 was still recorded, so the percentage reads 50 although the
  // callback returned false.
  EXPECT_EQ(object->ProgressFunc(1), 50);
  object->ProgressFuncReset();
  EXPECT_TRUE(engine.GetProgressCallback()(engine.GetProgressContext(), 3, 4));
  EXPECT_EQ(object->ProgressFunc(0), 75);
  object->ProgressFuncReset();
  // The reset clears the percentage as well as the cancel flag: 75 was read just before.
  EXPECT_EQ(object->ProgressFunc(0), 0);
  object->Release();
}

TEST_F(AutomationObject, FailedHandlerInputsReportMemory) {
  auto* object = new CDiskImage;
  // A string that could not be converted reaches the handlers as null.
  EXPECT_EQ(object->SaveDiskImage(nullptr, 0, 1), kResultNoMemory);
  EXPECT_EQ(object->RestoreDiskImage(-1, 1, nullptr), kResultNoMemory);
  EXPECT_EQ(object->CopyFileToVolume(0, "C:\\a", nullptr, 1), kResultNoMemory);
  EXPECT_EQ(object->AdjustLoaderCode(1, "", nullptr, "LDR"), kResultNoMemory);
  object->SetImageFilename("C:\\kept.qmi");
  // Null is ignored here, unlike an empty string, which replaces the name.
  object->SetImageFilename(nullptr);
  BSTR name = object->GetImageFilename();
  EXPECT_EQ(std::u16string(name), u"C:\\kept.qmi");
  SysFreeString(name);
  object->Release();
}

TEST(CheckResultString, ListsTwelveCountersForFat) {
  VolumeCheckRecord record{};
  record.Format = 1;
  record.TotalDirCnt = 3;
  record.TotalFileCnt = 14;
  record.ClusterSize = 2048;
  // Printed as a signed number this would read -294967296.
  record.TotalClusters = 4000000000u;  // unsigned, not negative
  record.BadClusters = 1;
  // Directory and file clusters are reported as one sum, 4 + 30 = UsedClusters 34; the slack
  // counts likewise give 2 + 5 = UnusedClusters 7.
  record.DirClusters = 4;
  record.FileClusters = 30;
  record.DirSlackClusters = 2;
  record.FileSlackClusters = 5;
  record.InvalidDirEntries = 6;
  record.MultipleClusters = 7;
  record.UnassignedClusters = 8;
  record.DamagedFileCnt = 9;
  record.DamagedDirCnt = 10;
  BSTR text = MakeCheckResultString(record);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text, SysStringLen(text)),
            u"Format=FAT TotalDirCnt=3 TotalFileCnt=14 ClusterSize=2048 TotalClusters=4000000000"
            u" BadClusters=1 UsedClusters=34 UnusedClusters=7 InvalidDirEntries=6"
            u" MultipleClusters=7 UnassignedClusters=8 DamagedFileCnt=9 DamagedDirCnt=10");
  SysFreeString(text);
  // The values on either side of the FAT format 1. The counters stay filled in, which shows that
  // Format alone decides the text.
  for (uint32_t format : {0u, 2u}) {
    record.Format = format;
    text = MakeCheckResultString(record);
    EXPECT_EQ(std::u16string(text), u"Format=undefined");
    SysFreeString(text);
  }
}

}  // namespace
