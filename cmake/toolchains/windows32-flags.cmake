# The code generation flags of every 32-bit Windows build: doubles computed in SSE2 registers (the
# compiler's default for this target is the x87 unit, whose extended precision and range give
# other bits), and no assumption about the caller's stack alignment (the 32-bit Windows ABI
# promises only 4 bytes, and the host that loads a MEX file may keep no more), so that every
# function that needs an aligned stack slot aligns the stack itself.
set(ZQ_WINDOWS32_FLAGS -msse2 -mfpmath=sse -mincoming-stack-boundary=2)
