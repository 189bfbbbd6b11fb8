// The transport of the dino files from the host's asset cache; dino/assets.ts caches them per page.
// Models are megabytes, so the bytes come raw through the page's own origin: the host answers
// "/dino-asset" + the asset path from its cache, with the same checks on the path as the
// `dino_asset` command. A refusal carries the host's text as its body.

export const DINO_ROUTE = '/dino-asset'
const UNAVAILABLE = 'Không tải được model'

/**
 * The bytes of "/assets/dino/catalog.json" or "/api/assets/dino/{folder}/{file}".
 * Rejects with the host's text: "Đường dẫn không hợp lệ" or "Không tải được model".
 */
export async function fetchDinoAsset(path: string): Promise<Uint8Array> {
  let reply: Response
  try {
    reply = await fetch(DINO_ROUTE + path)
  } catch {
    throw UNAVAILABLE
  }
  if (!reply.ok) throw (await reply.text().catch(() => '')) || UNAVAILABLE
  return new Uint8Array(await reply.arrayBuffer())
}
