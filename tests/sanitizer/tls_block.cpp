// A library loaded by the leak probe at run time: each thread that calls
// TouchTlsBlock gets its own dynamic TLS block of this library, allocated by
// the C library from the heap on first use.
extern "C" char* TouchTlsBlock()
{
    static thread_local char block[48];
    block[0] = 1;
    return block;
}
