/*
 * Mixes the protocol version into the build's fingerprint, so a change to either alone changes the
 * result.
 */
#include "build.h"

#include "net/fingerprint.h"

namespace net {

uint64_t build_fingerprint() { return HARMOA_BUILD_FINGERPRINT ^ protocol_version; }

}  // namespace net
