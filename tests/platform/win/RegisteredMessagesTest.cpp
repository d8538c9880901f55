// Registered message numbers.
#include "platform/win/RegisteredMessages.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

// Checks that a message name maps to one number, whatever its letter case and whichever thread
// registers it.
TEST(RegisteredMessages, EqualNamesGiveEqualNumbers)
{
  UINT getPos = RegisterWindowMessage("NEM_GETPOS-{17650ECB-123E-4135-A5D2-1E67B6AB0CC7}");
  UINT setPos = RegisterWindowMessage("NEM_SETPOS-{10CBAAC7-116B-4DF8-82B0-49E50637A77F}");
  EXPECT_GE(getPos, 0xC000u);
  EXPECT_LE(getPos, 0xFFFFu);
  EXPECT_NE(getPos, setPos);
  EXPECT_EQ(RegisterWindowMessage("NEM_GETPOS-{17650ECB-123E-4135-A5D2-1E67B6AB0CC7}"), getPos);
  EXPECT_EQ(RegisterWindowMessage("nem_getpos-{17650ecb-123e-4135-a5d2-1e67b6ab0cc7}"), getPos);
  // Zero lies outside the range 0xC000 to 0xFFFF, so a failed registration cannot pass for a
  // message.
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);

  // Threads registering the same names at once agree.
  std::vector<std::set<UINT>> seen(4);
  std::vector<std::thread> threads;
  // Each thread fills only its own set, and the vector is not resized once they start, so no lock
  // is needed.
  for (auto& ids : seen) {
    threads.emplace_back([&ids] {
      for (const char* name : {"TVM_SELCHANGE", "TVM_SELDBLCLK", "TVM_ENDPOPUP", "TVM_POPUPDESTROYING"})
        ids.insert(RegisterWindowMessage(name));
    });
  }
  for (std::thread& t : threads)
    t.join();
  // A set drops duplicates, so two names sharing a number would leave fewer than four.
  EXPECT_EQ(seen[0].size(), 4u);
  for (const auto& ids : seen)
    EXPECT_EQ(ids, seen[0]);
}
