# The Windows build's tests, run under Wine (CMAKE_CROSSCOMPILING_EMULATOR): added below.
