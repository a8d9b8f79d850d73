# Sourced by the cross builds: the libraries the game links, built from
# Debian's source packages into a sysroot with CMake. The caller sets
#   CROSS_CONFIGURE  the configure command as an array (cmake with a toolchain
#                    file, or an emcmake wrapper), without -S/-B
#   CROSS_SHARED     ON for DLLs, OFF for static libraries
# and may set CROSS_BUILD_TYPE (Release unless set) and define
# cross_target_options and cross_target_prepare (a library, then its
# sysroot or source tree), which add to what cross_options and cross_prepare
# do for every target. It then calls cross_build_libraries SYSROOT WORKDIR. Each library is built
# only when the sysroot does not yet hold that exact version built by this
# recipe; the licence texts land in SYSROOT/licences/<package>/.

# Source packages, in build order: the libraries the game links, then what
# only its test programs link. A build that makes no tests sets
# CROSS_PACKAGES=$CROSS_GAME_PACKAGES.
CROSS_GAME_PACKAGES="zlib libpng1.6 libjpeg-turbo freetype libogg libvorbis libsdl2 libsdl2-image libsdl2-ttf"
CROSS_PACKAGES="$CROSS_GAME_PACKAGES googletest"

# The options of one library (CMake cache entries).
cross_options() {
    local s=$1 sysroot=$2
    # A library's static build is wanted exactly when its shared one is not.
    local static=ON
    [ "$CROSS_SHARED" = ON ] && static=OFF
    case $s in
    zlib) echo "-DSKIP_INSTALL_FILES=OFF" ;;
    libpng1.6) echo "-DPNG_SHARED=$CROSS_SHARED -DPNG_STATIC=$static -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF -DZLIB_ROOT=$sysroot" ;;
    libjpeg-turbo) echo "-DWITH_SIMD=0 -DWITH_TURBOJPEG=0 -DENABLE_SHARED=$CROSS_SHARED -DENABLE_STATIC=$static -DCMAKE_INSTALL_DEFAULT_LIBDIR=lib" ;;
    freetype)
        # A DLL keeps FreeType's own copy of zlib inside; static libraries
        # share the one zlib, or the copies clash at link time.
        local zlib="-DFT_DISABLE_ZLIB=ON"
        [ "$CROSS_SHARED" = ON ] || zlib="-DFT_DISABLE_ZLIB=OFF -DFT_REQUIRE_ZLIB=ON -DZLIB_ROOT=$sysroot"
        echo "$zlib -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON" ;;
    libogg) echo "-DINSTALL_DOCS=OFF" ;;
    libvorbis) echo "-DOGG_ROOT=$sysroot" ;;
    libsdl2) echo "-DSDL_SHARED=$CROSS_SHARED -DSDL_STATIC=$static -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF" ;;
    libsdl2-image)
        # Only the PNG and JPEG decoders: the kit never hands bytes to another.
        echo "-DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_BACKEND_WIC=OFF -DSDL2IMAGE_SAMPLES=OFF"
        # Saving stays on: the tests make their fixtures with it.
        echo "-DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=ON -DSDL2IMAGE_PNG_SAVE=ON -DSDL2IMAGE_JPG_SAVE=ON"
        local f
        for f in AVIF BMP GIF JXL LBM PCX PNM QOI SVG TGA TIF WEBP XCF XPM XV; do echo "-DSDL2IMAGE_$f=OFF"; done ;;
    libsdl2-ttf) echo "-DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF" ;;
    googletest) echo "-DBUILD_SHARED_LIBS=OFF -Dgtest_force_shared_crt=ON" ;;
    esac
    if declare -F cross_target_options >/dev/null; then cross_target_options "$s" "$sysroot"; fi
}

# Mends a source tree before its first configure.
cross_prepare() {
    local s=$1 src=$2
    case $s in
    zlib)
        # Debian's repacked source drops win32/, whose version resource
        # zlib's CMake build still compiles for Windows.
        if [ ! -f "$src/win32/zlib1.rc" ]; then
            mkdir -p "$src/win32"
            cat >"$src/win32/zlib1.rc" <<'RC'
// zlib's own version resource is not in Debian's source package.
#include <winver.h>
1 VERSIONINFO
FILEVERSION 1,2,13,0
PRODUCTVERSION 1,2,13,0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "FileDescription", "zlib data compression library\0"
      VALUE "FileVersion", "1.2.13\0"
      VALUE "ProductName", "zlib\0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0409, 1252
  END
END
RC
        fi
        # zlib makes its shared and its static library under one name; where
        # shared ones cannot be made (WebAssembly) both targets are static
        # and race to write libz.a, so the unused one gets a name of its own.
        [ "$CROSS_SHARED" = ON ] ||
            sed -i 's/set_target_properties(zlib zlibstatic PROPERTIES OUTPUT_NAME z)/set_target_properties(zlibstatic PROPERTIES OUTPUT_NAME z)/' \
                "$src/CMakeLists.txt" ;;
    libogg | libvorbis)
        # Their export lists name the DLL (ogg.dll) or carry a bare LIBRARY
        # line, which binutils' linker refuses; the name must be CMake's
        # (libogg.dll), or the libraries linking them look for the wrong file.
        sed -i '/^LIBRARY/d' "$src"/win32/*.def ;;
    esac
    if declare -F cross_target_prepare >/dev/null; then cross_target_prepare "$s" "$src"; fi
}

# Licence files of an unpacked source tree (upstream's, and Debian's summary).
cross_licences() {
    local src=$1 out=$2
    mkdir -p "$out"
    local f
    for f in "$src"/LICENSE* "$src"/LICENCE* "$src"/COPYING* "$src"/README.ijg "$src"/docs/LICENSE.TXT \
        "$src"/docs/FTL.TXT "$src"/docs/GPLv2.TXT "$src"/debian/copyright; do
        [ -f "$f" ] && cp "$f" "$out/"
    done
    return 0
}

# cross_ship_licences SYSROOT DEST: the licence texts that every package of
# the game carries into DEST: those of the libraries it links (not of what
# only the tests link) and the font's (its copyright names the GPL).
cross_ship_licences() {
    local sysroot=$1 dest=$2 s
    mkdir -p "$dest/unifont"
    for s in $CROSS_GAME_PACKAGES; do cp -r "$sysroot/licences/$s" "$dest/"; done
    cp /usr/share/doc/fonts-unifont/copyright /usr/share/common-licenses/GPL-2 "$dest/unifont/"
}

cross_build_libraries() {
    local sysroot=$1 work=$2
    # What a library's build depends on besides its version: the shared
    # steps, the toolchain, and its own options (a change to one library's
    # options rebuilds it and what comes after it, not what comes before).
    local common_hash
    common_hash=$(
        declare -f cross_prepare cross_licences cross_build_libraries cross_target_prepare || true
        cat "${CROSS_RECIPE_EXTRA[@]:-/dev/null}"
        echo "$CROSS_SHARED ${CROSS_BUILD_TYPE:-Release} ${CROSS_CONFIGURE[*]}"
    )
    common_hash=$(echo "$common_hash" | sha256sum | cut -c1-16)
    mkdir -p "$sysroot/.built" "$work/src" "$work/obj"
    local s line version src
    for s in $CROSS_PACKAGES; do
        line=$(cross_fetch "$s" "$work/src")
        version=${line%% *}
        src=${line#* }
        local key
        key="$s $version $common_hash $(cross_options "$s" "$sysroot" | sha256sum | cut -c1-16)"
        if [ -f "$sysroot/.built/$s" ] && [ "$(cat "$sysroot/.built/$s")" = "$key" ]; then
            echo "harmoa: $s $version already in the sysroot"
            continue
        fi
        echo "harmoa: building $s $version"
        local obj="$work/obj/$s"
        rm -rf "$obj"
        local t0=$SECONDS
        cross_prepare "$s" "$src"
        # Quiet unless a step fails; then the end of its log says why.
        # shellcheck disable=SC2046
        if ! {
            "${CROSS_CONFIGURE[@]}" -S "$src" -B "$obj" -DCMAKE_BUILD_TYPE="${CROSS_BUILD_TYPE:-Release}" -DCMAKE_INSTALL_PREFIX="$sysroot" \
                -DBUILD_SHARED_LIBS="$CROSS_SHARED" -DCMAKE_POLICY_DEFAULT_CMP0074=NEW $(cross_options "$s" "$sysroot") &&
                cmake --build "$obj" -j"$(nproc)" &&
                cmake --install "$obj"
        } >"$work/obj/$s.log" 2>&1; then
            tail -n 40 "$work/obj/$s.log"
            return 1
        fi
        cross_licences "$src" "$sysroot/licences/$s"
        echo "$key" >"$sysroot/.built/$s"
        echo "harmoa: $s built in $((SECONDS - t0)) s"
        # A library built anew invalidates everything built on top of it.
        local after=0 t
        for t in $CROSS_PACKAGES; do
            [ "$after" = 1 ] && rm -f "$sysroot/.built/$t"
            [ "$t" = "$s" ] && after=1
        done
    done
}
