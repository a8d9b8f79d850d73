# Writes OUT, a header defining HARMOA_BUILD_FINGERPRINT: 64 bits of the
# SHA-256 of every file in FILES (a ;-list, in the order given) and the
# protocol it goes with. Two builds from the same game sources (Linux,
# Windows, the page) share it and may play online together; a build whose
# frames could differ has another, and the handshake refuses it.
#   cmake -DOUT=... -DFILES=... -P fingerprint.cmake
set(all "")
foreach(f IN LISTS FILES)
  file(SHA256 "${f}" h)
  get_filename_component(name "${f}" NAME)
  string(APPEND all "${name}:${h}\n")
endforeach()
string(SHA256 fingerprint "${all}")
string(SUBSTRING "${fingerprint}" 0 16 fingerprint)
set(text "// Made by cmake/fingerprint.cmake from the game's sources.\n#define HARMOA_BUILD_FINGERPRINT 0x${fingerprint}ull\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE "${OUT}" "${text}")
endif()
