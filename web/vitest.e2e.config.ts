import { defineConfig } from 'vitest/config'

// End-to-end tests: the real program on a real display, one at a time.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
    env: {
      // Mesa's software renderer (llvmpipe, what these displays render with) now and then keeps
      // one of its rasteriser threads in its generated code for minutes while the other waits,
      // and the launcher's web process waits with them: seen in about one run in ten of the dino
      // page on a two-core machine (two rasteriser threads), never with one. The tests run it
      // with one thread; the benchmarks measure what players get.
      LP_NUM_THREADS: process.env.LP_NUM_THREADS ?? '1',
    },
  },
})
