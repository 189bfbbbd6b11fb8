import tailwindcss from '@tailwindcss/vite'
import react from '@vitejs/plugin-react'
import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vitest/config'
import { startScreen } from './startScreen'
import { woff2Only } from './woff2Only'

const page = (file: string) => fileURLToPath(new URL(file, import.meta.url))

// The host embeds dist/ and serves it from its own origin, so every file keeps a
// stable absolute path: hashed names under /assets, public files at their own path.
// Each window has its own page: the launcher's index.html and the overlay's
// overlay.html share the kit through common chunks.
export default defineConfig({
  base: '/',
  plugins: [woff2Only(), react(), tailwindcss(), startScreen()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Fonts and images stay files; the policy and the asset table expect no data: URLs.
    assetsInlineLimit: 0,
    // No inline polyfill script in index.html.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      input: { index: page('index.html'), overlay: page('overlay.html') },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        // The chunk both pages share is named for what it is, not for its first module.
        chunkFileNames: (chunk) =>
          chunk.moduleIds.some((id) => id.includes('/node_modules/react-dom/')) ? 'assets/kit-[hash].js' : 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
        // The 3D engine (with three.js) is a chunk of its own, apart from the viewer: thumbnails
        // need the engine without the viewer.
        codeSplitting: {
          includeDependenciesRecursively: false,
          groups: [{ name: 'dino-engine', test: /node_modules[\\/]three[\\/]|src[\\/]dino[\\/](engine|recolour|queue)\.ts/ }],
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}', 'woff2Only.test.ts'],
    restoreMocks: true,
    // Page tests render whole pages and some drive Chromium; a busy machine needs the room.
    testTimeout: 15_000,
  },
})
