// Makes the footer's two-line clamp take effect for a new text: hiding the
// block and reading its height forces the engine to lay the footer out again.
export function forceFooterWidthRecalculation(): void {
  try {
    const block = document.querySelector<HTMLElement>('footer .two-lines-limit')
    if (!block) throw new Error('Footer element not found for recalculation.')
    const display = block.style.display
    block.style.display = 'none'
    void block.offsetHeight
    block.style.display = display
  } catch (error) {
    console.error('Error manipulating footer DOM:', error)
  }
}
