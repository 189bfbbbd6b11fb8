// The transport of the dino files from the host's asset cache; dino/assets.ts caches them per page.
// The page bridge carries JSON only, so the host answers the file's bytes as
// one base64 text; this turns it back into bytes.

import { invoke } from './shell'

export function decodeBase64(text: string): Uint8Array {
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes
}

/**
 * The bytes of "/assets/dino/catalog.json" or "/api/assets/dino/{folder}/{file}".
 * Rejects with the host's text: "Đường dẫn không hợp lệ" or "Không tải được model".
 */
export async function fetchDinoAsset(path: string): Promise<Uint8Array> {
  return decodeBase64(await invoke<string>('dino_asset', { path }))
}
