#!/usr/bin/env bash
# Builds the imaging code a second time with -march=native (where the
# compiler could fuse multiply-adds or vectorise the float rules) and checks
# that it computes the same pictures as the normal build.
#   native_build_check.sh SOURCE_DIR NATIVE_BUILD_DIR NORMAL_CHECKSUMS C_COMPILER CXX_COMPILER
set -euo pipefail
source_dir=$1 build_dir=$2 normal_program=$3 c_compiler=$4 cxx_compiler=$5

cmake -S "$source_dir" -B "$build_dir" -DPICARTA_NATIVE=ON -DPICARTA_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_C_COMPILER="$c_compiler" -DCMAKE_CXX_COMPILER="$cxx_compiler" >"$build_dir.log" 2>&1 ||
    { cat "$build_dir.log"; exit 1; }
cmake --build "$build_dir" --target picture_checksums -j2 >>"$build_dir.log" 2>&1 ||
    { cat "$build_dir.log"; exit 1; }

# The second build must really be the native one, or the comparison proves nothing.
if ! grep -q -- '-march=native' "$build_dir/compile_commands.json" ||
   ! grep -q 'resample.cpp' "$build_dir/compile_commands.json"; then
    echo "the native build did not compile resample.cpp with -march=native" >&2
    exit 1
fi

"$normal_program" >"$build_dir/normal.txt"
"$build_dir/picture_checksums" >"$build_dir/native.txt"
if [ ! -s "$build_dir/normal.txt" ]; then
    echo "no checksums printed" >&2
    exit 1
fi
if ! diff -u "$build_dir/normal.txt" "$build_dir/native.txt"; then
    echo "the -march=native build computes other pictures" >&2
    exit 1
fi
echo "$(wc -l <"$build_dir/normal.txt") checksums equal in both builds"
