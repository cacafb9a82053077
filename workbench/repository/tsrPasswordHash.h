// The stored form of repository passwords: PBKDF2-HMAC-SHA256 with a random salt of its own per
// password, written as "pbkdf2_sha256$<iterations>$<salt>$<hash>" (salt and hash in base64), 90
// characters, which fits the USERS.Password column of 100. The clear password is never kept.
#pragma once

#include <string>
#include <string_view>

// The iteration count of new hashes; a stored hash keeps the count it was made with.
inline constexpr int kPasswordHashIterations = 600000;

// Raises rtl::Exception when the system's random source fails. AIterations is for tests, which
// cannot wait for the full count.
std::string HashPassword(std::string_view APassword, int AIterations = kPasswordHashIterations);

// Whether AStored has our form: the prefix, an iteration count in 1..10,000,000, a salt of 16 bytes
// and a hash of 32. A value that has not cannot be one of our hashes.
bool IsPasswordHash(std::string_view AStored);

enum class TtsrPasswordMatch { NoMatch, Match, LegacyMatch };

// How AEntry matches AStored: an empty stored value matches only an empty entry; a hash matches
// when AEntry hashes to it with its salt and count; any other value is a legacy clear password and
// matches when equal to AEntry (LegacyMatch: the caller replaces it by its hash). Both comparisons
// take a time that does not depend on where the values differ.
TtsrPasswordMatch VerifyPassword(std::string_view AStored, std::string_view AEntry);
