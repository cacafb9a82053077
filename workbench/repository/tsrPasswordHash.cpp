/*
 * Turns passwords into salted hash strings and checks entries against stored values. HashPassword
 * draws a salt, derives the hash and joins the count, salt and hash into one text; Parse splits
 * such a text again under strict rules. VerifyPassword repeats the derivation with the stored salt
 * and count and compares the results. Whatever Parse rejects is treated as a plain password, so
 * loosening or tightening Parse changes how stored values are checked.
 */
#include "workbench/repository/tsrPasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>

#include "platform/base/rtlExceptions.h"

namespace {

constexpr std::string_view kPrefix = "pbkdf2_sha256$";
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr int kMaxIterations = 10000000;  // a crafted count must not stall the log-on

std::string Base64(const unsigned char* AData, int ACount) {
  std::string result(4 * ((ACount + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(result.data()), AData, ACount);
  return result;
}

// False unless AText is padded base64 of exactly AExpected bytes.
bool DecodeBase64(std::string_view AText, int AExpected, std::vector<unsigned char>& AOut) {
  // The length is tested before decoding: 16 bytes need 4 * (18 / 3) = 24 characters, and 32 bytes
  // need 4 * (34 / 3) = 44.
  if (AText.empty() || AText.size() % 4 != 0 || AText.size() != static_cast<size_t>(4 * ((AExpected + 2) / 3))) {
    return false;
  }
  AOut.assign(AText.size() / 4 * 3, 0);
  const int decoded = EVP_DecodeBlock(AOut.data(), reinterpret_cast<const unsigned char*>(AText.data()),
                                      static_cast<int>(AText.size()));
  if (decoded < 0) return false;
  // The decoder counts the padding as zero bytes.
  AOut.resize(static_cast<size_t>(AExpected));
  return true;
}

// ASalt must point to kSaltBytes bytes, as its length is not passed along.
std::vector<unsigned char> Derive(std::string_view APassword, const unsigned char* ASalt,
                                  int AIterations) {
  std::vector<unsigned char> result(kHashBytes);
  if (PKCS5_PBKDF2_HMAC(APassword.data(), static_cast<int>(APassword.size()), ASalt, kSaltBytes,
                        AIterations, EVP_sha256(), kHashBytes, result.data()) != 1) {
    throw rtl::Exception("The password cannot be hashed");
  }
  return result;
}

struct TParsed {
  int Iterations = 0;
  std::vector<unsigned char> Salt, Hash;
};

// AOut may be partly filled when this returns false, so its content counts only after true.
bool Parse(std::string_view AStored, TParsed& AOut) {
  if (AStored.substr(0, kPrefix.size()) != kPrefix) return false;
  std::string_view rest = AStored.substr(kPrefix.size());
  const size_t first = rest.find('$');
  if (first == std::string_view::npos) return false;
  const size_t second = rest.find('$', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view count = rest.substr(0, first);
  const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), AOut.Iterations);
  // An empty count already fails in from_chars, so count[0] is read only when there is one.
  // Trailing characters ("12x"), overflow and a leading zero ("0600") are refused, which leaves
  // one spelling for each count.
  if (error != std::errc() || end != count.data() + count.size() || count[0] == '0' ||
      AOut.Iterations < 1 || AOut.Iterations > kMaxIterations) {
    return false;
  }
  return DecodeBase64(rest.substr(first + 1, second - first - 1), kSaltBytes, AOut.Salt) &&
         DecodeBase64(rest.substr(second + 1), kHashBytes, AOut.Hash);
}

bool SameBytes(const void* A, size_t ACountA, const void* B, size_t ACountB) {
  // The lengths of a legacy password may differ; only the bytes are compared in constant time.
  if (ACountA != ACountB) return false;
  return ACountA == 0 || CRYPTO_memcmp(A, B, ACountA) == 0;
}

}  // namespace

std::string HashPassword(std::string_view APassword, int AIterations) {
  if (AIterations < 1 || AIterations > kMaxIterations) {
    throw rtl::Exception("The iteration count of a password hash is out of range");
  }
  unsigned char salt[kSaltBytes];
  if (RAND_bytes(salt, kSaltBytes) != 1) throw rtl::Exception("No random salt for the password");
  const std::vector<unsigned char> hash = Derive(APassword, salt, AIterations);
  // With the default count the length is 14 + 6 + 1 + 24 + 1 + 44 = 90; the largest allowed count
  // has eight digits and gives 92.
  return std::string(kPrefix) + std::to_string(AIterations) + "$" + Base64(salt, kSaltBytes) + "$" +
         Base64(hash.data(), kHashBytes);
}

bool IsPasswordHash(std::string_view AStored) {
  TParsed parsed;
  return Parse(AStored, parsed);
}

TtsrPasswordMatch VerifyPassword(std::string_view AStored, std::string_view AEntry) {
  // Handled first, since two empty values would otherwise compare equal below and be reported as a
  // legacy match.
  if (AStored.empty()) return AEntry.empty() ? TtsrPasswordMatch::Match : TtsrPasswordMatch::NoMatch;
  TParsed parsed;
  if (Parse(AStored, parsed)) {
    // The count comes from the stored value, so hashes made with another count still verify.
    const std::vector<unsigned char> hash = Derive(AEntry, parsed.Salt.data(), parsed.Iterations);
    return SameBytes(hash.data(), hash.size(), parsed.Hash.data(), parsed.Hash.size())
               ? TtsrPasswordMatch::Match
               : TtsrPasswordMatch::NoMatch;
  }
  return SameBytes(AStored.data(), AStored.size(), AEntry.data(), AEntry.size())
             ? TtsrPasswordMatch::LegacyMatch
             : TtsrPasswordMatch::NoMatch;
}
