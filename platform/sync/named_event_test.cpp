/*
 * Tests events through the public calls, from one thread, from a second thread and from peer
 * processes. Each test works inside an EmulatedMachine, whose own object folder keeps its names
 * apart from those of other tests. The last error is read directly after the call it belongs to,
 * because later calls may change it. The peers report through their exit codes, which the tests
 * compare with a wait result, an error or a signal.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "qv/win.h"
#include "sync/testing/peer_process.h"
#include "testing/emulated_machine.h"

namespace {

using qvtest::EmulatedMachine;

TEST(NamedEvent, AutoAndManualResetFollowWindows) {
  EmulatedMachine machine;
  struct Case {
    BOOL manual;
    // What the second wait after SetEvent gives: a timeout when the first wait cleared the event,
    // success when it stays set.
    DWORD secondWait;
  };
  for (const Case& c : {Case{FALSE, WAIT_TIMEOUT}, Case{TRUE, WAIT_OBJECT_0}}) {
    SCOPED_TRACE(c.manual);
    // The same steps run for a named and an unnamed event. The cast gives both list elements one
    // type, without which the loop would not compile.
    for (const char* name : {"QvTestEvent", static_cast<const char*>(nullptr)}) {
      HANDLE event = CreateEventA(nullptr, c.manual, FALSE, name);
      ASSERT_NE(event, nullptr);
      EXPECT_EQ(GetLastError(), uint32_t{NO_ERROR});
      EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
      ASSERT_TRUE(SetEvent(event));
      ASSERT_TRUE(SetEvent(event));  // a set event stays set once, it does not count
      EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
      EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait);
      // For the auto-reset event this resets one that is already clear, which must succeed as
      // well.
      ASSERT_TRUE(ResetEvent(event));
      EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
      EXPECT_TRUE(CloseHandle(event));
    }
  }
  // The initial state alone lets the first wait through, with no SetEvent.
  HANDLE initiallySet = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(initiallySet, 0), WAIT_OBJECT_0);
  CloseHandle(initiallySet);
}

TEST(NamedEvent, WaitTimesOutOnlyAfterItsTime) {
  EmulatedMachine machine;
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "QvSlow");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 150), WAIT_TIMEOUT);
  // Only a lower bound is checked, since a busy machine may wake the thread much later.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
  std::thread setter([] {
    // The pause makes it likely that the main thread is already blocked when the event is set. If
    // it is not, the event stays set and the wait still succeeds.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    HANDLE same = OpenEventA(EVENT_MODIFY_STATE, FALSE, "QvSlow");
    SetEvent(same);
    CloseHandle(same);
  });
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  setter.join();
  CloseHandle(event);
}

TEST(NamedEvent, NamesShareOneObjectUntilTheLastHandleCloses) {
  EmulatedMachine machine;
  // The Global and Local prefixes are dropped when the file name is made, so these three spellings
  // reach one event.
  HANDLE first = CreateEventA(nullptr, TRUE, FALSE, "Global\\QvShared");
  ASSERT_NE(first, nullptr);
  HANDLE second = CreateEventA(nullptr, FALSE, TRUE, "QvShared");  // arguments of an existing event are ignored
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_ALREADY_EXISTS});
  HANDLE opened = OpenEventA(EVENT_ALL_ACCESS, FALSE, "Local\\QvShared");
  ASSERT_NE(opened, nullptr);
  // Had the second call's initial state of TRUE been applied, this wait would succeed.
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
  SetEvent(opened);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);  // manual reset, as created first

  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "qvshared"), nullptr);  // names are case-sensitive
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_FILE_NOT_FOUND});
  // Events and mutexes share one set of names, so a name in use by another kind is an error and
  // not a second object.
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "QvShared"), nullptr);
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_INVALID_HANDLE});

  CloseHandle(first);
  CloseHandle(second);
  HANDLE stillThere = OpenEventA(EVENT_ALL_ACCESS, FALSE, "QvShared");  // held by `opened`
  EXPECT_NE(stillThere, nullptr);
  CloseHandle(stillThere);
  CloseHandle(opened);
  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "QvShared"), nullptr);
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_FILE_NOT_FOUND});
}

TEST(NamedEvent, BadNamesAndHandlesFailAsOnWindows) {
  EmulatedMachine machine;
  struct Case {
    std::string name;
    DWORD error;
  };
  // The backslash in the first name follows no known prefix, and 261 characters is one more than
  // MAX_PATH allows.
  for (const Case& c : {Case{"a\\b", ERROR_PATH_NOT_FOUND}, Case{std::string(261, 'x'), ERROR_FILENAME_EXCED_RANGE}}) {
    EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, c.name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Blanks, slashes and dots are escaped, giving with%20blanks%2Fand%20%2E%2F%2E%2E.obj, so the
  // name cannot lead out of the namespace folder.
  HANDLE odd = CreateEventA(nullptr, FALSE, FALSE, "with blanks/and ./..");
  ASSERT_NE(odd, nullptr);
  CloseHandle(odd);

  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(4000), 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_INVALID_HANDLE});
  // A section has a valid handle but is neither something to wait on nor an event, so both calls
  // report the handle as invalid.
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
  EXPECT_EQ(WaitForSingleObject(mapping, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_INVALID_HANDLE});
  EXPECT_FALSE(SetEvent(mapping));
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_INVALID_HANDLE});
  CloseHandle(mapping);

  // Rights belong to the handle, not the event: SYNCHRONIZE permits waiting only and
  // EVENT_MODIFY_STATE setting only, though both handles name the same object.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "QvRights");
  HANDLE waitOnly = OpenEventA(SYNCHRONIZE, FALSE, "QvRights");
  EXPECT_FALSE(SetEvent(waitOnly));
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_ACCESS_DENIED});
  HANDLE setOnly = OpenEventA(EVENT_MODIFY_STATE, FALSE, "QvRights");
  EXPECT_EQ(WaitForSingleObject(setOnly, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_ACCESS_DENIED});
  CloseHandle(setOnly);
  CloseHandle(waitOnly);
  CloseHandle(event);
}

TEST(NamedEvent, EachEmulatedMachineHasItsOwnNames) {
  // Declared outside the block because it is closed only after both machines are gone; closing
  // must still work then.
  HANDLE first;
  {
    EmulatedMachine one;
    first = CreateEventA(nullptr, FALSE, FALSE, "QvMachineEvent");
    ASSERT_NE(first, nullptr);
    // The second machine takes over while the first still exists, so the failed open below is due
    // to the separate namespace and not to a vanished event.
    EmulatedMachine two;
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "QvMachineEvent"), nullptr);
    HANDLE second = CreateEventA(nullptr, FALSE, FALSE, "QvMachineEvent");
    // No error, where ERROR_ALREADY_EXISTS would mean that the first machine's event was found.
    EXPECT_EQ(GetLastError(), uint32_t{NO_ERROR});
    CloseHandle(second);
  }
  CloseHandle(first);
}

TEST(NamedEvent, OtherProcessesSetAndWait) {
  EmulatedMachine machine;
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "QvPeerEvent");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(synctest::RunPeer({"set-event", "QvPeerEvent"}), 0);
  // The peer has already exited, but the signal it left lives in shared memory until a wait
  // consumes it.
  EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);

  const pid_t waiter = synctest::StartPeer({"wait-event", "QvPeerEvent", "10000"});
  // Gives the peer time to start waiting, so that the wakeup across processes is what gets tested.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  SetEvent(event);
  EXPECT_EQ(synctest::FinishPeer(waiter), 0);
  // The earlier waiter consumed the signal of this auto-reset event, so a new one times out, which
  // the peer reports as 1.
  EXPECT_EQ(synctest::RunPeer({"wait-event", "QvPeerEvent", "100"}), 1);
  CloseHandle(event);
  // The peer adds 100 to a Windows error: ERROR_FILE_NOT_FOUND is 2, so it exits with 102.
  EXPECT_EQ(synctest::RunPeer({"set-event", "QvPeerEvent"}), 100 + ERROR_FILE_NOT_FOUND);
}

TEST(NamedEvent, ObjectOfAProcessThatWasKilledIsGone) {
  EmulatedMachine machine;
  // RunPeer reports death by a signal as 1000 plus its number, here 1009. A killed peer gets no
  // chance to clean up its object.
  EXPECT_EQ(synctest::RunPeer({"create-event-and-die", "QvOrphan"}), 1000 + SIGKILL);
  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "QvOrphan"), nullptr);
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_FILE_NOT_FOUND});
  // A second orphan is made so that CreateEventA too meets a leftover, and not only OpenEventA.
  EXPECT_EQ(synctest::RunPeer({"create-event-and-die", "QvOrphan"}), 1000 + SIGKILL);
  HANDLE fresh = CreateEventA(nullptr, FALSE, FALSE, "QvOrphan");
  ASSERT_NE(fresh, nullptr);
  // The leftover must count neither as an existing event nor pass on its state, so the fresh event
  // is new and not set.
  EXPECT_EQ(GetLastError(), uint32_t{NO_ERROR});
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
  CloseHandle(fresh);
}

}  // namespace
