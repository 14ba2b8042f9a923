/*
 * Holds a byte queue in one heap buffer: the unread bytes start at m_ReadOffset and run m_Size
 * bytes. Writers either reserve space with Room and then Commit at most that many bytes, or copy
 * bytes in with AppendMoving. When the tail is too short, Room slides the data to the front or
 * doubles the buffer. Capacity is never zero, so doubling always grows it.
 */
#include "qnp/datastream.h"

#include <algorithm>
#include <cstring>

#include "qnp/exception.h"

CDataStream::CDataStream(size_t capacity) : m_Buffer(new uint8_t[capacity ? capacity : 1]), m_Capacity(capacity ? capacity : 1)
{
}

uint8_t* CDataStream::Room(size_t n)
{
    // With capacity 16, offset 10, size 4 and n 4, only 2 bytes follow the data but 12 are free in
    // all, so the data slides to the front instead of the buffer growing.
    if (m_Capacity - m_ReadOffset - m_Size < n) {
        if (m_Capacity - m_Size >= n) {
            std::memmove(m_Buffer.get(), m_Buffer.get() + m_ReadOffset, m_Size);
        } else {
            size_t capacity = m_Capacity;
            while (capacity < m_Size + n)
                capacity *= 2;
            std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
            std::memcpy(grown.get(), m_Buffer.get() + m_ReadOffset, m_Size);
            m_Buffer = std::move(grown);
            m_Capacity = capacity;
        }
        m_ReadOffset = 0;
    }
    m_Room = n;
    return m_Buffer.get() + m_ReadOffset + m_Size;
}

void CDataStream::Commit(size_t n)
{
    if (n > m_Room)
        throw CException("CDataStream::Commit", "CDataStream::Commit fail");
    m_Size += n;
    m_Room = 0;
}

void CDataStream::AppendMoving(const uint8_t* bytes, size_t n)
{
    uint8_t* room = Room(n);
    if (n)
        std::memcpy(room, bytes, n);
    m_Size += n;
    m_Room = 0;
}

void CDataStream::ThrowPopFail()
{
    throw CException("CDataStream::Pop", "CDataStream::Pop fail");
}

void CDataStream::Clear()
{
    m_ReadOffset = 0;
    m_Size = 0;
    m_Room = 0;
}

void CDataStream::ShrinkTo(size_t capacity)
{
    capacity = std::max({capacity, m_Size, size_t{1}});
    if (m_Capacity <= capacity)
        return;
    std::unique_ptr<uint8_t[]> smaller(new uint8_t[capacity]);
    if (m_Size)
        std::memcpy(smaller.get(), m_Buffer.get() + m_ReadOffset, m_Size);
    m_Buffer = std::move(smaller);
    m_Capacity = capacity;
    m_ReadOffset = 0;
    m_Room = 0;
}
