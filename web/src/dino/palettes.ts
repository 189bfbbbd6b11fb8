// Skin palettes: the seven colours a dino's skin is painted with, and the default of every
// species for a dino that has no skin of its own.

export const paletteKeys = ['markings', 'body', 'flank', 'underbelly', 'detail', 'eyes', 'maleDisplay'] as const
export type PaletteKey = (typeof paletteKeys)[number]

/** Seven colours, each "#" and six hex digits. */
export type SkinPalette = Record<PaletteKey, string>

function palette(...colours: string[]): SkinPalette {
  return Object.fromEntries(paletteKeys.map((key, i) => [key, colours[i]])) as SkinPalette
}

export const speciesPalettes: Record<string, SkinPalette> = {
  Allosaurus: palette('#55514b', '#f1c588', '#aa9382', '#ffe8c4', '#ffe8c4', '#ffb986', '#b4656e'),
  Austroraptor: palette('#4f3837', '#b5afa7', '#8a6a50', '#2c3334', '#363636', '#6f4870', '#377d70'),
  Beipiaosaurus: palette('#70707e', '#a7a697', '#51515a', '#352a2a', '#363636', '#ffad90', '#f2be55'),
  Carnotaurus: palette('#453b33', '#a77f65', '#825a50', '#ad9788', '#000000', '#ffffff', '#b05338'),
  Ceratosaurus: palette('#775640', '#e7b289', '#c38f6c', '#ffd5aa', '#000000', '#bad9ff', '#ff8600'),
  Deinosuchus: palette('#212121', '#6c5c41', '#3f3f3f', '#a09374', '#000000', '#ffa100', '#59342c'),
  Diabloceratops: palette('#635645', '#ad9155', '#8b7953', '#c5a78e', '#000000', '#e16c00', '#ad7c42'),
  Dilophosaurus: palette('#684b4b', '#c08f78', '#a16c60', '#9d8d7c', '#000000', '#ffc16a', '#e78d60'),
  Dryosaurus: palette('#242c24', '#6c6c2f', '#434830', '#a08265', '#000000', '#ffb986', '#3c526c'),
  Gallimimus: palette('#69534f', '#d7ac6c', '#aa8160', '#e2c69f', '#000000', '#e8ffc5', '#557a6a'),
  Herrerasaurus: palette('#4b5849', '#afc35f', '#727f4d', '#aaa382', '#000000', '#ffa100', '#945556'),
  Hypsilophodon: palette('#2c251c', '#d1af45', '#c17126', '#4e4e4f', '#d1c9ac', '#595959', '#354370'),
  Kentrosaurus: palette('#2e2a23', '#b5955d', '#5d534a', '#bbac97', '#000000', '#ffeeaa', '#c75c2e'),
  Maiasaura: palette('#5f4b44', '#ebb571', '#ca946a', '#fecf97', '#000000', '#ffb986', '#ad8364'),
  Omniraptor: palette('#38312d', '#896a4a', '#6c4e41', '#aa987f', '#000000', '#ffa100', '#956e3c'),
  Pachycephalosaurus: palette('#2a2a2c', '#6c645e', '#454a4d', '#807c71', '#000000', '#ffffff', '#7c4538'),
  Pteranodon: palette('#35302c', '#e1af5e', '#6c5f42', '#bcb09e', '#000000', '#ffcfb2', '#aaa288'),
  Stegosaurus: palette('#303030', '#aa8562', '#595935', '#7c6d5b', '#000000', '#e16c00', '#89523f'),
  Tenontosaurus: palette('#382f2f', '#6c5541', '#4d3c34', '#897358', '#000000', '#ffaa59', '#272326'),
  Triceratops: palette('#423e38', '#ab8053', '#69584c', '#bfa87e', '#000000', '#ffffff', '#d86b35'),
  Troodon: palette('#2f2525', '#957b5c', '#6c604f', '#c4a989', '#000000', '#ffffff', '#3e87bc'),
  Tyrannosaurus: palette('#352f2a', '#897559', '#594a35', '#d3b48b', '#000000', '#ffdfcb', '#6c3729'),
}

export const defaultPalette: SkinPalette = palette(
  '#3a2f22',
  '#6b5a3e',
  '#8a734c',
  '#c7b485',
  '#4a3b28',
  '#b4913f',
  '#9a5a3c',
)

/** The species' default palette by its exact name, else the fallback. */
export function paletteOf(species: string): SkinPalette {
  return Object.hasOwn(speciesPalettes, species) ? speciesPalettes[species] : defaultPalette
}
