/*
 * Checks how reply text becomes a three-character code and a class, how exceptions carry a reply
 * of their own, and how a switch decides whether a negative reply throws. The firewall names and
 * logon defaults are checked too. The tests work on values in memory and need no server. Several
 * set one reply repeatedly, so what a new text clears or keeps matters.
 */
#include "FtpUploader/FtpReply.h"

#include <gtest/gtest.h>

using namespace ftp;

TEST(FtpReplyTest, CodeIsValidatedFromTheFirstThreeCharacters)
{
  struct Case {
    const char* text;
    bool valid;
    const char* code;
  };
  // A 6 as first or second character and an x as second are refused, but an x as third passes, as
  // in "15x". A refused text empties the code yet is still kept as the value.
  const Case cases[] = {
      {"230 Logged in", true, "230"},     {"2x0 odd", false, ""}, {"600 too high", false, ""},
      {"260 second too high", false, ""}, {"15x", true, "15x"},   {"550", true, "550"},
  };
  for (const Case& c : cases) {
    FtpReply reply;
    EXPECT_EQ(reply.Set(c.text), c.valid) << c.text;
    EXPECT_EQ(reply.Code(), c.code) << c.text;
    EXPECT_EQ(reply.Value(), c.text);
  }
}

TEST(FtpReplyTest, ShortTextKeepsThePreviousCode)
{
  FtpReply reply;
  reply.Set("331 Password required");
  // Two characters are too few for a code, so the value changes while 331 stays; a malformed code
  // would have cleared it.
  EXPECT_FALSE(reply.Set("22"));
  EXPECT_EQ(reply.Value(), "22");
  EXPECT_EQ(reply.Code(), "331");
  EXPECT_TRUE(reply.IsPositiveIntermediate());
}

TEST(FtpReplyTest, ClassTestsFollowTheFirstDigit)
{
  FtpReply reply;
  reply.Set("150 ok");
  EXPECT_TRUE(reply.IsPositivePreliminary());
  reply.Set("226 ok");
  EXPECT_TRUE(reply.IsPositiveCompletion());
  EXPECT_FALSE(reply.IsNegative());
  reply.Set("421 busy");
  EXPECT_TRUE(reply.IsTransientNegative());
  EXPECT_TRUE(reply.IsNegative());
  reply.Set("550 no");
  EXPECT_TRUE(reply.IsPermanentNegative());
  EXPECT_TRUE(reply.IsNegative());
  // 650 is refused and clears the code, so no class matches; had 550 stayed, this would still be
  // negative.
  reply.Set("650 no");
  EXPECT_FALSE(reply.IsNegative());
}

TEST(FtpReplyTest, CopiesKeepAnInvalidCodeCleared)
{
  FtpReply bad;
  bad.Set("2x0 text");
  FtpReply copy(bad);
  EXPECT_EQ(copy.Code(), "");
  EXPECT_EQ(copy.Value(), "2x0 text");
  FtpReply good;
  good.Set("250 done");
  copy = good;
  EXPECT_EQ(copy.Code(), "250");
}

TEST(FtpReplyTest, ExceptionCopiesOwnTheirReply)
{
  CFtpException alone(4);
  CFtpException copy(alone);
  EXPECT_EQ(copy.Code(), 4);
  EXPECT_EQ(copy.Reply().Value(), "");
  EXPECT_EQ(copy.Reply().Code(), "");

  FtpReply reply;
  reply.Set("530 Login incorrect.");
  CFtpException withReply(2, reply);
  CFtpException assigned(1);
  assigned = withReply;
  EXPECT_EQ(assigned.Code(), 2);
  EXPECT_EQ(assigned.Reply().Value(), "530 Login incorrect.");
  EXPECT_EQ(assigned.Reply().Code(), "530");
}

TEST(FtpReplyTest, ThrowSwitchDecidesOverNegativeReplies)
{
  FtpReply refused;
  refused.Set("530 Not logged in");
  FtpReply fine;
  fine.Set("200 ok");
  {
    ThrowSwitch off(false);
    EXPECT_NO_THROW(ThrowOnNegative(3, refused));
  }
  ThrowSwitch on(true);
  EXPECT_TRUE(SetThrowExceptions(true));
  EXPECT_NO_THROW(ThrowOnNegative(3, fine));
  try {
    ThrowOnNegative(3, refused);
    // Reached only when the call returns; without it a missing exception would pass unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const CFtpException& e) {
    EXPECT_EQ(e.Code(), 3);
    EXPECT_EQ(e.Reply().Value(), "530 Not logged in");
  }
}

TEST(FtpReplyTest, FirewallTypesHaveNamesAndIdentifiers)
{
  std::vector<FirewallType> all;
  FirewallType::GetAllValues(all);
  // Nine values run from 0 to 8, so 9 and -1 below lie just outside and give empty strings.
  ASSERT_EQ(all.size(), 9u);
  EXPECT_EQ(all[0].AsDisplayString(), "no firewall");
  EXPECT_EQ(all[7].AsStorageString(), "USER_REMOTEID@REMOTEHOST_FIREID");
  EXPECT_EQ(all[8].AsDisplayString(), "USER remoteID@fireID@remotehost");
  EXPECT_EQ(FirewallType(9).AsDisplayString(), "");
  EXPECT_EQ(FirewallType(-1).AsStorageString(), "");

  FtpLogonInfo defaults;
  EXPECT_EQ(defaults.Hostport(), 21);
  EXPECT_EQ(defaults.Username(), "anonymous");
  EXPECT_EQ(defaults.FirewallPort(), 21);
  EXPECT_EQ(defaults.Firewall().Value(), 0);
}
