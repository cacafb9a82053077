/*
 * Checks password hashing and the answers of VerifyPassword. A hash carries its iteration count
 * and its own salt, so equal passwords give different texts and must be compared through
 * VerifyPassword. Stored text that misses the form is taken as a clear password and can only give
 * LegacyMatch, or Match when both sides are empty.
 */
#include "workbench/repository/tsrPasswordHash.h"

#include <gtest/gtest.h>

#include "platform/base/rtlExceptions.h"

namespace {

TEST(tsrPasswordHash, HashesVerifyAndFitTheColumn) {
  const std::string hash = HashPassword("s3cret é", 1000);
  EXPECT_EQ(hash.rfind("pbkdf2_sha256$1000$", 0), 0u);
  EXPECT_LE(hash.size(), 100u);
  EXPECT_EQ(HashPassword(std::string(300, 'x')).size(), 90u);  // the full count, a long password
  EXPECT_TRUE(IsPasswordHash(hash));
  EXPECT_NE(HashPassword("s3cret é", 1000), hash);  // a salt of its own
  EXPECT_EQ(VerifyPassword(hash, "s3cret é"), TtsrPasswordMatch::Match);
  EXPECT_EQ(VerifyPassword(hash, "s3cret e"), TtsrPasswordMatch::NoMatch);
  EXPECT_EQ(VerifyPassword(hash, ""), TtsrPasswordMatch::NoMatch);
  // The stored text itself is no valid entry, unlike a clear password, which matches its own text.
  EXPECT_EQ(VerifyPassword(hash, hash), TtsrPasswordMatch::NoMatch);
  EXPECT_THROW(HashPassword("x", 0), rtl::Exception);
}

TEST(tsrPasswordHash, StoredValuesThatAreNotOurHashes) {
  const std::string hash = HashPassword("pw", 10);
  // The prefix takes 13 characters, so the second dollar sign of pbkdf2_sha256$10$ is at index 16
  // and the salt starts at 17. This is also why substr(17) below yields the salt and all that
  // follows.
  const std::string salt = hash.substr(hash.find('$', 15) + 1, 24);
  struct TCase {
    std::string Stored;
    std::string Entry;
    TtsrPasswordMatch Match;
  };
  const TCase cases[] = {
      {"", "", TtsrPasswordMatch::Match},
      {"", "x", TtsrPasswordMatch::NoMatch},
      {"clear pw", "clear pw", TtsrPasswordMatch::LegacyMatch},
      {"clear pw", "clear p", TtsrPasswordMatch::NoMatch},
      {"Clear", "clear", TtsrPasswordMatch::NoMatch},
      // near misses of the form are legacy passwords
      {"pbkdf2_sha256$10$" + salt, "pbkdf2_sha256$10$" + salt, TtsrPasswordMatch::LegacyMatch},
      {"pbkdf2_sha256$0$" + hash.substr(17), "x", TtsrPasswordMatch::NoMatch},
      {"pbkdf2_sha256$99999999$" + hash.substr(17), "pbkdf2_sha256$99999999$" + hash.substr(17),
       TtsrPasswordMatch::LegacyMatch},
      {hash.substr(0, hash.size() - 4), hash.substr(0, hash.size() - 4),
       TtsrPasswordMatch::LegacyMatch},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Stored);
    EXPECT_EQ(VerifyPassword(c.Stored, c.Entry), c.Match);
    EXPECT_EQ(IsPasswordHash(c.Stored), false);
  }
}

}  // namespace
