import { defineConfig } from 'vitest/config';

// The core embeds dist/ into the executable and hashes the script for its content
// security policy, so every output file keeps a fixed name.
export default defineConfig({
  base: '/',
  oxc: { jsx: { runtime: 'automatic' } },
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index.js',
        chunkFileNames: 'assets/[name].js',
        assetFileNames: (info) => {
          const name = info.names?.[0] ?? info.name ?? '';
          if (name.endsWith('.css')) return 'assets/index.css';
          return 'assets/[name][extname]';
        },
        inlineDynamicImports: true,
      },
    },
  },
  test: {
    globals: true,
    environment: 'node',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx', 'vodedud-core/**/*.test.ts'],
    setupFiles: ['src/test-setup.ts'],
    // Deadlines that only bound a hang: on a loaded machine a test may take many times its usual
    // time, and still pass.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
