/*
 * Drives a re-entrant lock through its life: allocate, initialise, enter and leave, finish, free.
 * Calls out of that order, or a leave from a thread that does not hold the lock, must raise
 * EInternalError. Threads are joined before their results are read.
 */
#include "base/critical_section.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/exception.h"

namespace vl {
namespace {

std::unique_ptr<TCriticalSection> ReadySection() {
  std::unique_ptr<TCriticalSection> section = AllocCriticalSection();
  InitCriticalSection(*section);
  return section;
}

TEST(TCriticalSection, LifecycleAndReentry) {
  std::unique_ptr<TCriticalSection> section = ReadySection();
  // Two enters need two leaves: after the first leave the thread still holds the section.
  EnterCritical(*section);
  EnterCritical(*section);
  EXPECT_TRUE(section->HeldByCurrentThread());
  LeaveCritical(*section);
  EXPECT_TRUE(section->HeldByCurrentThread());
  LeaveCritical(*section);
  EXPECT_FALSE(section->HeldByCurrentThread());

  // Free after release: another thread can take it meanwhile.
  std::thread other([&] {
    TCriticalSectionGuard guard(*section);
    EXPECT_TRUE(section->HeldByCurrentThread());
  });
  other.join();

  DoneCriticalSection(*section);
  FreeCriticalSection(section);
  EXPECT_EQ(section, nullptr);
  FreeCriticalSection(section);  // nothing to free
}

TEST(TCriticalSection, MisuseRaises) {
  std::unique_ptr<TCriticalSection> section = AllocCriticalSection();
  EXPECT_THROW(EnterCritical(*section), EInternalError);  // not initialised
  InitCriticalSection(*section);
  EXPECT_THROW(LeaveCritical(*section), EInternalError);  // not held

  EnterCritical(*section);
  bool raised_in_other = false;
  std::thread other([&] {
    // Caught inside the thread, since an exception that leaves a thread's function ends the
    // program. The join then makes the plain bool readable outside.
    try {
      LeaveCritical(*section);
    } catch (const EInternalError&) {
      raised_in_other = true;
    }
  });
  other.join();
  EXPECT_TRUE(raised_in_other);
  EXPECT_THROW(DoneCriticalSection(*section), EInternalError);
  // Freeing a held section raises and keeps the pointer, which the LeaveCritical below still
  // needs.
  EXPECT_THROW(FreeCriticalSection(section), EInternalError);
  ASSERT_NE(section, nullptr);
  LeaveCritical(*section);

  DoneCriticalSection(*section);
  EXPECT_THROW(EnterCritical(*section), EInternalError);
  FreeCriticalSection(section);
}

TEST(TCriticalSection, ExcludesOtherThreads) {
  std::unique_ptr<TCriticalSection> section = ReadySection();
  long counter = 0;  // deliberately unsynchronised apart from the section
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        TCriticalSectionGuard outer(*section);
        // Leaving the inner guard must not release the lock while the outer one stands. No
        // increment may be lost: 4 * 20000 = 80000.
        TCriticalSectionGuard inner(*section);
        counter = counter + 1;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 80000);
  EXPECT_FALSE(section->HeldByCurrentThread());
}

}  // namespace
}  // namespace vl
