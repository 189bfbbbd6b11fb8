import tailwindcss from '@tailwindcss/vite'
import react from '@vitejs/plugin-react'
import { defineConfig } from 'vitest/config'

// The host embeds dist/ and serves it from its own origin, so every file keeps a
// stable absolute path: hashed names under /assets, public files at their own path.
export default defineConfig({
  base: '/',
  plugins: [react(), tailwindcss()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Fonts and images stay files; the policy and the asset table expect no data: URLs.
    assetsInlineLimit: 0,
    // No inline polyfill script in index.html.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    // Page tests render whole pages and some drive Chromium; a busy machine needs the room.
    testTimeout: 15_000,
  },
})
