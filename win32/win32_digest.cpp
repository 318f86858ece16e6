// Digests on Windows: the CNG primitives (bcrypt.dll).
#include "win32/windows_sdk.h"

#include <bcrypt.h>

#include <algorithm>

#include "win32/owned.h"
#include "win32/win32_host.h"

namespace hbx::win32 {
namespace {

// Release functions given to Owned for the algorithm provider and the hash object.
void closeAlgorithm(BCRYPT_ALG_HANDLE algorithm) { BCryptCloseAlgorithmProvider(algorithm, 0); }
void destroyHash(BCRYPT_HASH_HANDLE hash) { BCryptDestroyHash(hash); }
using OwnedAlgorithm = Owned<BCRYPT_ALG_HANDLE, closeAlgorithm>;
using OwnedHash = Owned<BCRYPT_HASH_HANDLE, destroyHash>;

// Computes SHA-256 of one buffer with a new CNG provider and hash object on each call, so calls
// share no state.
class Win32Digest final : public platform::DigestPort {
 public:
  bool sha256(const std::uint8_t* data, std::size_t size, platform::Sha256Digest& out) override {
    BCRYPT_ALG_HANDLE opened = nullptr;
    // If the provider cannot be opened, the call returns false before out is touched.
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return false;
    const OwnedAlgorithm algorithm(opened);
    BCRYPT_HASH_HANDLE made = nullptr;
    // A failure here leaves ok false, so the hashing loop and BCryptFinishHash are skipped and
    // false is returned.
    bool ok = BCRYPT_SUCCESS(BCryptCreateHash(algorithm.get(), &made, nullptr, 0, nullptr, 0, 0));
    const OwnedHash hash(made);
    // BCryptHashData takes at most 4 GiB at a time.
    for (std::size_t done = 0; ok && done < size;) {
      // Each pass hashes at most 0x40000000 bytes, which fits a ULONG. An input of size 0x50000000
      // takes two passes, 0x40000000 then 0x10000000. Empty input skips the loop and finishes the
      // digest of no data.
      const ULONG part = static_cast<ULONG>(std::min<std::size_t>(size - done, 0x40000000u));
      // BCryptHashData's signature takes a non-const PUCHAR, so const is cast away to match it.
      ok = BCRYPT_SUCCESS(BCryptHashData(hash.get(), const_cast<PUCHAR>(data + done), part, 0));
      done += part;
    }
    // The finish step runs only if every earlier step succeeded, and it is given out's full size
    // as the output length.
    ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), out.data(), static_cast<ULONG>(out.size()), 0));
    return ok;
  }
};

}  // namespace

// One function-local static instance, built on the first call, is returned to every caller.
platform::DigestPort& digestPort() {
  static Win32Digest port;
  return port;
}

}  // namespace hbx::win32
