#!/bin/sh
# Builds the libraries that the Windows plug-in and its tests link, for
# 32-bit and 64-bit Windows, from Debian's own source packages: FFTW (single
# precision, static, with its own aligned allocator), FreeType (static, no
# optional codecs) and GoogleTest. Debian ships no mingw-w64 build of them.
#
#   scripts/build-windows-deps.sh FOLDER
#
# Everything lands in FOLDER: the unpacked sources in FOLDER/src and one
# install prefix per target in FOLDER/<triplet>. A library whose prefix is
# complete is not built again, so reruns take a moment. Source packages are
# enabled by deriving deb-src entries from the machine's own apt sources.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "${1:?usage: $0 FOLDER}"
out=$(cd "$1" && pwd)
src="$out/src"
jobs=${JOBS:-2}
targets="i686-w64-mingw32 x86_64-w64-mingw32"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "Needs root: $*" >&2
        exit 1
    fi
}

# --- Source packages ---------------------------------------------------------

# The deb-src entries mirror the deb entries of the machine's own sources, so
# the sources come from wherever its binary packages come from.
enable_source_packages() {
    if apt-cache showsrc fftw3 >/dev/null 2>&1 && [ -n "$(apt-cache showsrc fftw3 2>/dev/null)" ]; then
        return
    fi
    derived=/etc/apt/sources.list.d/corvane-derived-src.sources
    tmp=$(mktemp)
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] && [ "$file" != "$derived" ] || continue
        sed -n 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/; p' "$file" >>"$tmp"
        echo >>"$tmp"
    done
    if [ -f /etc/apt/sources.list ]; then
        grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$tmp.list" || true
        if [ -s "$tmp.list" ]; then
            as_root cp "$tmp.list" /etc/apt/sources.list.d/corvane-derived-src.list
        fi
        rm -f "$tmp.list"
    fi
    if grep -q '^Types: deb-src' "$tmp"; then
        as_root cp "$tmp" "$derived"
        as_root chmod 644 "$derived"
    fi
    rm -f "$tmp"
    as_root apt-get update -q
}

# Unpacks the Debian source package $1 into $src/$1 (once) and prints the
# folder.
fetch_source() {
    if [ ! -f "$src/$1/.unpacked" ]; then
        rm -rf "$src/$1" "$src/$1.download"
        mkdir -p "$src/$1.download"
        (cd "$src/$1.download" && apt-get source -q "$1" >/dev/null)
        dir=$(find "$src/$1.download" -mindepth 1 -maxdepth 1 -type d | head -n 1)
        mv "$dir" "$src/$1"
        rm -rf "$src/$1.download"
        touch "$src/$1/.unpacked"
    fi
    echo "$src/$1"
}

# --- The three libraries -----------------------------------------------------

build_fftw() {
    triplet=$1 prefix=$2
    [ -f "$prefix/lib/libfftw3f.a" ] && return
    dir=$(fetch_source fftw3)
    work="$out/work/fftw3-$triplet"
    rm -rf "$work" && mkdir -p "$work"
    # The allocator of FFTW's own keeps its buffers 16-byte aligned where the
    # C runtime's malloc does not (32-bit Windows aligns to 8 bytes only).
    (cd "$work" && "$dir/configure" --host="$triplet" --prefix="$prefix" \
        --enable-single --enable-sse2 --enable-static --disable-shared \
        --with-our-malloc --disable-fortran --disable-doc \
        CFLAGS="-O2 -msse2 -mfpmath=sse" >configure.log 2>&1 &&
        for part in support kernel simd-support dft rdft reodft api; do
            make -j"$jobs" -C "$part" >>make.log 2>&1 || exit 1
        done &&
        make -j"$jobs" libfftw3f.la >>make.log 2>&1 &&
        make install-libLTLIBRARIES install-pkgconfigDATA >install.log 2>&1 &&
        make -C api install-includeHEADERS >>install.log 2>&1) ||
        { echo "FFTW for $triplet failed; see $work" >&2; exit 1; }
}

# Builds the static library $3 from the source package $2 with its own CMake
# for triplet $4 into prefix $5; $1 names it in messages, and the remaining
# arguments are the package's own options.
build_with_cmake() {
    name=$1 package=$2 library=$3 triplet=$4 prefix=$5
    shift 5
    [ -f "$prefix/lib/$library" ] && return
    dir=$(fetch_source "$package")
    work="$out/work/$package-$triplet"
    log="$out/work/$package-$triplet.log"
    rm -rf "$work" && mkdir -p "$work"
    cmake -S "$dir" -B "$work" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$triplet.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        "$@" >"$log" 2>&1 &&
        cmake --build "$work" -j "$jobs" >>"$log" 2>&1 &&
        cmake --install "$work" >>"$log" 2>&1 ||
        { echo "$name for $triplet failed; see $log" >&2; exit 1; }
}

build_freetype() {
    build_with_cmake FreeType freetype libfreetype.a "$1" "$2" \
        -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_googletest() {
    build_with_cmake GoogleTest googletest libgtest.a "$1" "$2" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
}

mkdir -p "$src" "$out/work"
needed=""
for triplet in $targets; do
    for library in libfftw3f.a libfreetype.a libgtest.a; do
        [ -f "$out/$triplet/lib/$library" ] || needed=yes
    done
done
[ -z "$needed" ] && exit 0

enable_source_packages
for triplet in $targets; do
    echo "Building the Windows libraries for $triplet in $out/$triplet"
    build_fftw "$triplet" "$out/$triplet"
    build_freetype "$triplet" "$out/$triplet"
    build_googletest "$triplet" "$out/$triplet"
done
