// Emulated machines that nest or replace each other leave the newest live one named, and with a machine
// alive the layer never falls back to the host's registry or disks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "qv/win.h"
#include "testing/emulated_machine.h"

namespace {

using qvtest::EmulatedMachine;

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(MachineScope, NestedAndReplacedMachinesRestoreInOrder) {
  const auto before = Variable("QVPLAT_MACHINE");
  const auto guardBefore = Variable("QVPLAT_EMULATED_ONLY");
  {
    EmulatedMachine outer;
    EXPECT_EQ(Variable("QVPLAT_MACHINE"), outer.Folder());
    EXPECT_EQ(Variable("QVPLAT_EMULATED_ONLY"), "1");
    {
      EmulatedMachine inner;
      EXPECT_EQ(Variable("QVPLAT_MACHINE"), inner.Folder());
    }
    EXPECT_EQ(Variable("QVPLAT_MACHINE"), outer.Folder());

    // Replacing: the new machine is made before the old one ends.
    auto replaced = std::make_unique<EmulatedMachine>();
    const std::string first = replaced->Folder();
    replaced = std::make_unique<EmulatedMachine>();
    EXPECT_NE(replaced->Folder(), first);
    EXPECT_EQ(Variable("QVPLAT_MACHINE"), replaced->Folder());
    replaced.reset();
    EXPECT_EQ(Variable("QVPLAT_MACHINE"), outer.Folder());
  }
  EXPECT_EQ(Variable("QVPLAT_MACHINE"), before);
  EXPECT_EQ(Variable("QVPLAT_EMULATED_ONLY"), guardBefore);
}

TEST(MachineScope, ReplacedMachineKeepsTheRegistryInTheNewFolder) {
  auto machine = std::make_unique<EmulatedMachine>();
  machine = std::make_unique<EmulatedMachine>();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QvScope", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  FILE* registry = std::fopen((machine->Folder() + "/registry.txt").c_str(), "r");
  EXPECT_NE(registry, nullptr);
  if (registry != nullptr) std::fclose(registry);
}

TEST(MachineScopeDeathTest, HostIsRefusedWhileAMachineIsExpected) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EmulatedMachine machine;
  const std::string folder = machine.Folder();
  unsetenv("QVPLAT_MACHINE");
  // Each death test's child runs this test again from its start and dies in the statement, so the
  // machine it made never ends: the child removes that machine's folder before the host call.
  const auto inChild = [&folder](auto hostCall) {
    std::filesystem::remove_all(folder);
    hostCall();
  };
  EXPECT_DEATH(inChild([] {
                 HKEY key = nullptr;
                 RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key);
               }),
               "QVPLAT_EMULATED_ONLY");
  EXPECT_DEATH(inChild([] {
                 HANDLE disk = CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
                 if (disk != INVALID_HANDLE_VALUE) CloseHandle(disk);
               }),
               "QVPLAT_EMULATED_ONLY");
  EXPECT_DEATH(inChild([] { GetLogicalDrives(); }), "QVPLAT_EMULATED_ONLY");
  setenv("QVPLAT_MACHINE", folder.c_str(), 1);
}

}  // namespace
