import { describe, expect, it } from 'vitest'
import { createQueue } from './queue'

// An idle source that runs only when told, so the test sees each step.
function manualIdle() {
  const waiting: (() => void)[] = []
  return {
    idle: (run: () => void) => waiting.push(run),
    waiting,
    next() {
      waiting.shift()?.()
    },
  }
}
const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('idle-time queue', () => {
  it('runs one task at a time, each after the previous settled and an idle moment', async () => {
    const source = manualIdle()
    const enqueue = createQueue(source.idle)
    const log: string[] = []
    let finishFirst!: () => void
    const first = enqueue(() => new Promise<string>((resolve) => (finishFirst = () => resolve('a'))).then((v) => (log.push(v), v)))
    const second = enqueue(async () => (log.push('b'), 'b'))
    await settle()
    expect(source.waiting).toHaveLength(1)
    source.next()
    await settle()
    // The second waits for the first to settle, not only to start.
    expect(source.waiting).toHaveLength(0)
    finishFirst()
    await settle()
    expect(source.waiting).toHaveLength(1)
    expect(log).toEqual(['a'])
    source.next()
    await expect(first).resolves.toBe('a')
    await expect(second).resolves.toBe('b')
    expect(log).toEqual(['a', 'b'])
  })

  it('goes on after a task fails, also one that throws before its first await', async () => {
    const enqueue = createQueue((run) => setTimeout(run, 0))
    const failing = enqueue(async () => {
      throw new Error('broken')
    })
    const throwing = enqueue((() => {
      throw new Error('at once')
    }) as () => Promise<never>)
    const after = enqueue(async () => 'still runs')
    await expect(failing).rejects.toThrow('broken')
    await expect(throwing).rejects.toThrow('at once')
    await expect(after).resolves.toBe('still runs')
  })
})
