// The 3D engine, loaded on first use: a species built from its catalogue files with its skin
// painted from a palette, the stage that the viewer and the thumbnails share, and cropped
// thumbnails. Heavy work goes through the page's idle-time queue.

import {
  AnimationMixer,
  DataTexture,
  DirectionalLight,
  DoubleSide,
  Group,
  HemisphereLight,
  LinearFilter,
  LinearMipmapLinearFilter,
  type Material,
  Mesh,
  MeshStandardMaterial,
  type Object3D,
  PerspectiveCamera,
  RGBAFormat,
  Scene,
  SRGBColorSpace,
  ACESFilmicToneMapping,
  Vector3,
  WebGLRenderer,
  NoColorSpace,
  type Texture,
} from 'three'
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js'
import { MeshoptDecoder } from 'three/examples/jsm/libs/meshopt_decoder.module.js'
import { DETAIL_NORMAL_PATH, dinoAsset, dinoAssetUrl, type DinoEntry } from './assets'
import { detailNormals, prepareRecolour, cropRect, type EnginePalette, type Pixels } from './recolour'
import { enqueue, pause } from './queue'

export { enqueue } from './queue'
export { toPalette, type EnginePalette } from './recolour'

export interface BuildOptions {
  dino: DinoEntry
  pattern: number
  palette: EnginePalette
  maxTex: number
  detail: boolean
  anisotropy?: number
}

export interface BuiltDino {
  root: Group
  mixer: AnimationMixer | null
  repaint(palette: EnginePalette): void
  dispose(): void
}

export interface Stage {
  scene: Scene
  camera: PerspectiveCamera
  frame(aspect: number): number
}

const EYE = /eye|iris|pupil/i
const TURN = -Math.PI / 6

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image()
    img.onload = () => resolve(img)
    img.onerror = () => reject(new Error(`image ${url}`))
    img.src = url
  })
}

async function imageOf(path: string | undefined): Promise<HTMLImageElement | null> {
  return path ? loadImage(await dinoAssetUrl(path)) : null
}

function readPixels(img: HTMLImageElement, width: number, height: number, smooth = false): Pixels {
  const canvas = document.createElement('canvas')
  canvas.width = width
  canvas.height = height
  const ctx = canvas.getContext('2d', { willReadFrequently: true })
  if (!ctx) throw new Error('no 2D canvas')
  ctx.imageSmoothingEnabled = smooth
  ctx.drawImage(img, 0, 0, width, height)
  return { width, height, data: ctx.getImageData(0, 0, width, height).data }
}

function skinTexture(data: Uint8Array, width: number, height: number, colour: boolean): DataTexture {
  const texture = new DataTexture(data, width, height, RGBAFormat)
  texture.colorSpace = colour ? SRGBColorSpace : NoColorSpace
  texture.flipY = false
  texture.minFilter = LinearMipmapLinearFilter
  texture.magFilter = LinearFilter
  texture.generateMipmaps = true
  texture.needsUpdate = true
  return texture
}

let loader: GLTFLoader | null = null
function gltfLoader(): GLTFLoader {
  loader ??= new GLTFLoader().setMeshoptDecoder(MeshoptDecoder)
  return loader
}

async function parseModel(path: string) {
  const bytes = await dinoAsset(path)
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer
  return gltfLoader().parseAsync(buffer, '')
}

/** Builds the species directly; only for callers that already hold the queue. */
async function build({ dino, pattern, palette, maxTex, detail, anisotropy }: BuildOptions): Promise<BuiltDino> {
  const key = Object.hasOwn(dino.patterns, String(pattern + 1)) ? String(pattern + 1) : '1'
  const [gltf, patternImg, normalImg, detailImg, racImg, maskImg, tmcImg] = await Promise.all([
    parseModel(dino.glbModel),
    imageOf(dino.patterns[key]),
    detail ? imageOf(dino.normalMap) : null,
    detail ? imageOf(DETAIL_NORMAL_PATH) : null,
    imageOf(dino.racMap),
    imageOf(dino.maskMap),
    imageOf(dino.patternMasks?.[key] ?? dino.tmcMap),
  ])
  if (!patternImg) throw new Error('no pattern')
  await pause()

  const s = Math.min(1, maxTex / Math.max(patternImg.naturalWidth, patternImg.naturalHeight))
  const width = Math.max(1, Math.round(patternImg.naturalWidth * s))
  const height = Math.max(1, Math.round(patternImg.naturalHeight * s))
  const at = (img: HTMLImageElement | null) => (img ? readPixels(img, width, height).data : null)
  const recolour = prepareRecolour({
    width,
    height,
    pattern: readPixels(patternImg, width, height).data,
    shading: at(racImg),
    mask: at(maskImg),
    tmc: at(tmcImg),
    overlayDefaults: dino.overlayDefaults,
  })
  await pause()

  const colour = skinTexture(new Uint8Array(width * height * 4), width, height, true)
  let normal: DataTexture | null = null
  if (normalImg && detailImg) {
    const ns = Math.min(1, maxTex / Math.max(normalImg.naturalWidth, normalImg.naturalHeight))
    const nw = Math.max(1, Math.round(normalImg.naturalWidth * ns))
    const nh = Math.max(1, Math.round(normalImg.naturalHeight * ns))
    const data = detailNormals(
      readPixels(normalImg, nw, nh, true),
      readPixels(detailImg, detailImg.naturalWidth, detailImg.naturalHeight),
      dino.detailScale ?? 12,
    )
    normal = skinTexture(data, nw, nh, false)
  }
  await pause()

  for (const texture of [colour, normal]) if (texture && anisotropy) texture.anisotropy = anisotropy
  const skin = new MeshStandardMaterial({
    map: colour,
    normalMap: normal,
    roughness: 0.95,
    metalness: 0,
    envMapIntensity: 0.4,
    side: DoubleSide,
  })
  const eyes: MeshStandardMaterial[] = []
  const replaced = new Set<Material>()
  const model: Object3D = gltf.scene
  model.traverse((object) => {
    if (!(object instanceof Mesh)) return
    const own = (Array.isArray(object.material) ? object.material : [object.material]) as Material[]
    own.forEach((m) => replaced.add(m))
    if (EYE.test(own[0]?.name ?? '')) {
      const eye = new MeshStandardMaterial({ roughness: 0.35, metalness: 0 })
      eyes.push(eye)
      object.material = eye
    } else {
      object.material = skin
    }
  })
  // The model's own materials are never shown; free them (and any texture they hold) at once.
  for (const m of replaced) disposeMaterial(m)
  const scale = dino.glbScale ?? 1
  model.scale.setScalar(scale)
  if (dino.glbPosition) model.position.set(...dino.glbPosition)
  model.rotation.y = TURN
  const root = new Group()
  root.add(model)

  let mixer: AnimationMixer | null = null
  if (gltf.animations.length > 0) {
    mixer = new AnimationMixer(model)
    const clip = gltf.animations.find((c) => c.name === dino.previewClip) ?? gltf.animations[0]
    mixer.clipAction(clip).play()
    mixer.update(0)
  }

  const repaint = (next: EnginePalette) => {
    ;(colour.image.data as Uint8Array).set(recolour.run(next))
    colour.needsUpdate = true
    for (const eye of eyes) {
      eye.color.set(next.eyes)
      eye.emissive.set(next.eyes).multiplyScalar(0.4)
    }
  }
  repaint(palette)
  await pause()

  return {
    root,
    mixer,
    repaint,
    dispose() {
      mixer?.stopAllAction()
      root.removeFromParent()
      model.traverse((object) => {
        if (object instanceof Mesh) object.geometry.dispose()
      })
      skin.dispose()
      for (const eye of eyes) eye.dispose()
      colour.dispose()
      normal?.dispose()
    },
  }
}

function disposeMaterial(material: Material) {
  for (const value of Object.values(material)) {
    if (value && typeof value === 'object' && (value as Texture).isTexture) (value as Texture).dispose()
  }
  material.dispose()
}

export function buildDino(options: BuildOptions): Promise<BuiltDino> {
  return enqueue(() => build(options))
}

const VIEW = new Vector3(-19.33, 0.89, -0.02).normalize()

export function createStage(renderer: WebGLRenderer): Stage {
  renderer.outputColorSpace = SRGBColorSpace
  renderer.toneMapping = ACESFilmicToneMapping
  renderer.toneMappingExposure = 1.12
  renderer.setClearColor(0x000000, 0)

  const scene = new Scene()
  const key = new DirectionalLight(0xffffff, 2.8)
  key.position.set(-5, 6, 4)
  const rim = new DirectionalLight(0xbfe0dc, 1.25)
  rim.position.set(5, 3.4, -4.5)
  // Directional lights aim at their target, which stays at the origin.
  scene.add(key, rim, new HemisphereLight(0xbcd2d0, 0x2a2622, 1.9))

  const camera = new PerspectiveCamera(40, 1, 0.01, 1000)
  const frame = (aspect: number) => {
    camera.aspect = aspect
    const distance = 19.35 * Math.max(1, 1.3 / aspect)
    camera.position.copy(VIEW).multiplyScalar(distance)
    camera.lookAt(0, 0, 0)
    camera.updateProjectionMatrix()
    return distance
  }
  frame(1.3)
  return { scene, camera, frame }
}

export const SHOT_WIDTH = 480
export const SHOT_HEIGHT = 288

interface ShotStage {
  renderer: WebGLRenderer
  stage: Stage
}
let shots: ShotStage | null = null

/** The page's one thumbnail renderer; made again after its WebGL context was lost. */
function shotStage(): ShotStage {
  if (shots) return shots
  const renderer = new WebGLRenderer({ antialias: true, alpha: true, preserveDrawingBuffer: true })
  renderer.setSize(SHOT_WIDTH, SHOT_HEIGHT, false)
  const made = { renderer, stage: createStage(renderer) }
  renderer.domElement.addEventListener('webglcontextlost', () => {
    if (shots === made) shots = null
    renderer.dispose()
  })
  shots = made
  return made
}

export function snapshotDino(dino: DinoEntry, palette: EnginePalette): Promise<string> {
  return enqueue(async () => {
    const { renderer, stage } = shotStage()
    const built = await build({ dino, pattern: 0, palette, maxTex: 512, detail: false })
    try {
      built.root.rotation.y = -TURN
      stage.frame(SHOT_WIDTH / SHOT_HEIGHT)
      stage.scene.add(built.root)
      await renderer.compileAsync(built.root, stage.camera, stage.scene).catch(() => {})
      await pause()
      renderer.render(stage.scene, stage.camera)
    } finally {
      stage.scene.remove(built.root)
      built.dispose()
    }
    const full = document.createElement('canvas')
    full.width = SHOT_WIDTH
    full.height = SHOT_HEIGHT
    const ctx = full.getContext('2d', { willReadFrequently: true })
    if (!ctx) throw new Error('no 2D canvas')
    ctx.drawImage(renderer.domElement, 0, 0)
    const pixels = ctx.getImageData(0, 0, SHOT_WIDTH, SHOT_HEIGHT)
    const rect = cropRect(pixels)
    if (!rect) throw new Error('empty')
    const out = document.createElement('canvas')
    out.width = rect.width
    out.height = rect.height
    // Placing the whole image at the crop's offset leaves the margin outside it transparent.
    out.getContext('2d')!.putImageData(pixels, -rect.x, -rect.y)
    return out.toDataURL('image/webp', 0.9)
  })
}
