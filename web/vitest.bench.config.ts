import { defineConfig } from 'vitest/config'

// Measurements of the real program (not tests): `npx vitest run --config vitest.bench.config.ts`
// under scripts/with-display. They print their figures and assert nothing about speed.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/bench/**/*.bench.ts'],
    fileParallelism: false,
    testTimeout: 300_000,
    hookTimeout: 120_000,
  },
})
