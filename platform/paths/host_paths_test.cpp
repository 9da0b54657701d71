/*
 * Checks how Windows style names are turned into Linux paths by HostPathToLinux and back by
 * LinuxPathToHost, mostly with tables of cases run in a loop. Good names must give an exact path;
 * bad ones must fail and leave the right Windows error in GetLastError. Where drive letters other
 * than C: matter, an EmulatedMachine is created first, so that the letters come from it.
 */
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "qv/fileapi.h"
#include "files/scratch_folder_for_tests.h"
#include "testing/emulated_machine.h"
#include "qv/winerror.h"

namespace {

// Two names for the same file; which one is the input depends on the test. In the mount point test
// linuxPath is only the part below the mounted folder.
struct ToLinuxCase {
  const char* host;
  const char* linuxPath;
};

TEST(HostPaths, WindowsAndLinuxFormsMapToLinuxPaths) {
  const ToLinuxCase cases[] = {
      {"C:\\home\\op\\os\\NK.BIN", "/home/op/os/NK.BIN"},
      {"c:\\home\\op", "/home/op"},
      {"C:/home/op/", "/home/op/"},
      {"C:\\", "/"},
      {"C:", "/"},
      {"/home/op/NK.BIN", "/home/op/NK.BIN"},
      {"\\var\\tmp\\x", "/var/tmp/x"},
      {"relative\\dir\\f.txt", "relative/dir/f.txt"},
      {"C:name.txt", "name.txt"},
      {"\\\\?\\C:\\long\\way", "/long/way"},
      {"C:\\Caf\xE9\\\x80.txt", "/Caf\xC3\xA9/\xE2\x82\xAC.txt"},  // ANSI names reach the kernel as UTF-8
      {"C:\\a b\\c.d.e", "/a b/c.d.e"},
  };
  for (const ToLinuxCase& c : cases) {
    std::string linuxPath;
    EXPECT_TRUE(qvp::HostPathToLinux(c.host, linuxPath)) << c.host;
    EXPECT_EQ(linuxPath, c.linuxPath) << c.host;
  }
}

struct BadCase {
  const char* host;
  DWORD error;
};

TEST(HostPaths, BadNamesFailWithTheWindowsError) {
  // An empty emulated machine: no letter beyond C: names a volume, and no real disk is asked.
  qvtest::EmulatedMachine machine;
  const BadCase cases[] = {
      {"", ERROR_PATH_NOT_FOUND},
      {"C:\\a\\b*.txt", ERROR_INVALID_NAME},
      {"C:\\a?\\b", ERROR_INVALID_NAME},
      {"C:\\a\\b|c", ERROR_INVALID_NAME},
      {"C:\\a\\<b>", ERROR_INVALID_NAME},
      {"C:\\a\\\"b\"", ERROR_INVALID_NAME},
      {"C:\\a:b", ERROR_INVALID_NAME},
      {"C:\\a\tb", ERROR_INVALID_NAME},
      {"\\\\server\\share\\f", ERROR_BAD_PATHNAME},
      {"\\\\.\\PhysicalDrive0", ERROR_BAD_PATHNAME},
      {"Q:\\nothing\\mounted", ERROR_PATH_NOT_FOUND},  // a letter with no mounted volume
  };
  for (const BadCase& c : cases) {
    std::string linuxPath = "untouched";
    // Clearing the last error first means that a code left by the previous case cannot pass for
    // this one.
    SetLastError(0);
    EXPECT_FALSE(qvp::HostPathToLinux(c.host, linuxPath)) << c.host;
    EXPECT_EQ(GetLastError(), c.error) << c.host;
  }
}

TEST(HostPaths, OtherLettersReachTheirVolumesMountPoint) {
  qvtest::EmulatedMachine machine;
  ScratchFolder mounted;
  machine.SetManualLetters();
  machine.SetLetter('E', "nodisk");
  machine.SetVolume('E', "mount", mounted.Linux());
  machine.SetLetter('F', "nodisk");  // a volume that is not mounted
  const ToLinuxCase cases[] = {
      {"E:\\OS\\NK.BIN", "/OS/NK.BIN"},
      {"e:/OS", "/OS"},
      {"E:\\", "/"},
      {"E:", ""},
      {"E:rel.txt", "/rel.txt"},  // a volume has no working folder of its own: its root
  };
  for (const ToLinuxCase& c : cases) {
    std::string linuxPath;
    ASSERT_TRUE(qvp::HostPathToLinux(c.host, linuxPath)) << c.host << " error " << GetLastError();
    // The expected path is the mount folder plus the tail: "E:" adds nothing and so yields the
    // folder without a slash, while "E:\" yields it with one.
    EXPECT_EQ(linuxPath, mounted.Linux() + c.linuxPath) << c.host;
  }
  std::string linuxPath;
  EXPECT_FALSE(qvp::HostPathToLinux("F:\\x", linuxPath));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(HostPaths, LinuxPathsShowInTheWindowsForm) {
  const ToLinuxCase cases[] = {
      {"C:\\home\\op\\NK.BIN", "/home/op/NK.BIN"},
      {"C:\\", "/"},
      {"dir\\f", "dir/f"},
      {"C:\\Caf\xE9", "/Caf\xC3\xA9"},
      {"C:\\?x", "/\xCE\xA3x"},  // no ANSI form: the default character
  };
  for (const ToLinuxCase& c : cases) {
    // The table is read from right to left here, with linuxPath as the input. The "?" case works
    // in this direction only, since HostPathToLinux refuses a name with "?" as ERROR_INVALID_NAME,
    // so it cannot join the round trip below.
    EXPECT_EQ(qvp::LinuxPathToHost(c.linuxPath), c.host) << c.linuxPath;
  }
  // Every ANSI path survives the way there and back.
  for (const char* host : {"C:\\home\\op\\NK.BIN", "C:\\Caf\xE9\\\x80\x81.txt", "C:\\"}) {
    std::string linuxPath;
    ASSERT_TRUE(qvp::HostPathToLinux(host, linuxPath));
    EXPECT_EQ(qvp::LinuxPathToHost(linuxPath), host);
  }
}

}  // namespace
