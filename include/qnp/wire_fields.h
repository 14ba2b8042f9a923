#pragma once
// Field helpers shared by the message bodies: limit checks, bounded texts,
// fixed byte runs and counted arrays.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "qnp/streams.h"

namespace qnp {

// A count, length or text over its limit is a protocol error.
inline void RequireWithin(size_t value, size_t limit)
{
    if (value > limit)
        throw protocolexception{2};
}

// Reads a count of type T and throws protocolexception 2 when it exceeds
// limit (the count has been consumed).
template <class T>
T ReadCount(bistream& in, size_t limit)
{
    T count{};
    in >> count;
    RequireWithin(count, limit);
    return count;
}

// A text of at most maxLength bytes; a longer one throws before it is read
// or written. The length checked is the length on the wire: every byte of
// the text, zero bytes included.
inline void ReadText(bistream& in, std::string& text, size_t maxLength)
{
    in.readStr(text, maxLength);
}

inline void WriteText(bostream& out, const std::string& text, size_t maxLength)
{
    RequireWithin(text.size(), maxLength);
    out.writeStr(text);
}

template <size_t N>
void ReadBytes(bistream& in, std::array<uint8_t, N>& bytes)
{
    in.read(bytes.data(), N);
}

template <size_t N>
void WriteBytes(bostream& out, const std::array<uint8_t, N>& bytes)
{
    out.write(bytes.data(), N);
}

// Reads n elements (n already checked against N) into the front of the array
// and zeroes the slots behind them.
template <class T, size_t N>
void ReadCounted(bistream& in, std::array<T, N>& values, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        in >> values[i];
    std::fill(values.begin() + n, values.end(), T{});
}

template <size_t N>
void ReadCounted(bistream& in, std::array<uint8_t, N>& bytes, size_t n)
{
    in.read(bytes.data(), n);
    std::fill(bytes.begin() + n, bytes.end(), uint8_t{0});
}

template <class T, size_t N>
void WriteCounted(bostream& out, const std::array<T, N>& values, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out << values[i];
}

template <size_t N>
void WriteCounted(bostream& out, const std::array<uint8_t, N>& bytes, size_t n)
{
    out.write(bytes.data(), n);
}

// Interleaved pairs (first[i], second[i]) for i below n, n already checked;
// the slots behind them are zeroed.
template <class A, class B, size_t N>
void ReadPairs(bistream& in, std::array<A, N>& first, std::array<B, N>& second, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        in >> first[i] >> second[i];
    std::fill(first.begin() + n, first.end(), A{});
    std::fill(second.begin() + n, second.end(), B{});
}

template <class A, class B, size_t N>
void WritePairs(bostream& out, const std::array<A, N>& first, const std::array<B, N>& second, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out << first[i] << second[i];
}

}  // namespace qnp
