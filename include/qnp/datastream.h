#pragma once
// CDataStream: a growable byte buffer with a read position, used by the
// connection for the bytes framed but not yet written and the bytes read but
// not yet cut into packages. Appending compacts the unread data to the front
// before it grows, and grows by doubling.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class CDataStream {
public:
    explicit CDataStream(size_t capacity);
    CDataStream(const CDataStream&) = delete;
    CDataStream& operator=(const CDataStream&) = delete;

    void Append(const uint8_t* bytes, size_t n)
    {
        if (m_Capacity - m_ReadOffset - m_Size < n) [[unlikely]] {
            AppendMoving(bytes, n);
            return;
        }
        if (n)
            std::memcpy(m_Buffer.get() + m_ReadOffset + m_Size, bytes, n);
        m_Size += n;
        m_Room = 0;
    }
    // Room for n bytes behind the data, to be written in place (a read from
    // the network straight into the buffer) and then added by Commit, with
    // at most n. Any other change of the stream withdraws the room.
    uint8_t* Room(size_t n);
    // Throws CException ("CDataStream::Commit fail") beyond the room given.
    void Commit(size_t n);
    const uint8_t* Data() const { return m_Buffer.get() + m_ReadOffset; }
    size_t Size() const { return m_Size; }
    size_t Capacity() const { return m_Capacity; }
    // Throws CException ("CDataStream::Pop fail") when n exceeds Size().
    // Moves no bytes: the read position goes on, back to the front once empty.
    void Pop(size_t n)
    {
        if (n > m_Size) [[unlikely]]
            ThrowPopFail();
        m_ReadOffset = n == m_Size ? 0 : m_ReadOffset + n;
        m_Size -= n;
        m_Room = 0;
    }
    void Clear();
    // Gives back memory beyond capacity: when the buffer is larger, it is
    // reallocated to capacity bytes (or to Size() when more is unread), the
    // unread data moved to its front.
    void ShrinkTo(size_t capacity);

private:
    // Append where the bytes do not fit behind the data: compacts or grows first.
    void AppendMoving(const uint8_t* bytes, size_t n);
    [[noreturn]] static void ThrowPopFail();

    std::unique_ptr<uint8_t[]> m_Buffer;
    size_t m_Capacity;
    size_t m_ReadOffset = 0;
    size_t m_Size = 0;
    size_t m_Room = 0;
};
