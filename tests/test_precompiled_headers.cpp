// The program that builds the test programs' precompiled headers
// (cmake/TessoranTest.cmake); it is never run.
int main()
{
    return 0;
}
