"""The year grids in the real window: the habit's history and the overview's heat map.

WebKitGTK lays them out differently from Chromium (its scrollbars float over the content, a
scroll box's end padding is not scrolled to), so their geometry is checked here, in the program,
at the widths the layouts change at and with both week starts. The screenshots are kept in
$RESULTS_DIR/desktop-grids for a look.
"""

import base64
import json
import os
import unittest

from desktop_test import HABIT, PROGRAM, Profile, WebDriver, run, wait_for, windows_of

WIDTHS = [400, 560, 880, 1000]
SHOTS = os.path.join(os.environ.get('RESULTS_DIR', 'build/test-results'), 'desktop-grids')

# What is wrong with one scroll box of cells, as readable lines (none when it is right).
# `cells` are in column order, seven to a week; `labels` the weekday names beside them, if any.
_FAULTS = r'''
const [boxSelector, cellSelector, labelSelector] = arguments;
const box = document.querySelector(boxSelector);
const cells = [...box.querySelectorAll(cellSelector)];
const labels = labelSelector
  ? [...box.querySelectorAll(labelSelector)].filter((label) => label.textContent)
  : [];
const faults = [];
const rect = (element) => element.getBoundingClientRect();
const frame = rect(box);
const inside = {
  left: frame.left + box.clientLeft,
  right: frame.left + box.clientLeft + box.clientWidth,
  bottom: frame.top + box.clientTop + box.clientHeight,
};
const round = (value) => Math.round(value * 10) / 10;

if (box.scrollWidth > box.clientWidth) {
  const style = getComputedStyle(box);
  const bar = box.offsetHeight - box.clientHeight -
    parseFloat(style.borderTopWidth) - parseFloat(style.borderBottomWidth);
  if (bar <= 0) faults.push('the scrollbar floats over the cells');
}
const lowest = Math.max(...cells.map((cell) => rect(cell).bottom));
if (lowest > inside.bottom + 0.5) {
  faults.push(`the bottom row reaches ${round(lowest - inside.bottom)} px below the visible box`);
}

box.scrollLeft = 0;
const firstColumn = cells.slice(0, 7).map(rect);
const columnGap = Math.min(...firstColumn.map((cell) => cell.left)) - inside.left;
if (columnGap < 0) faults.push(`the first column is clipped by ${round(-columnGap)} px`);
// The room before whatever comes first, the names or the first week.
const startGap = Math.min(columnGap, ...labels.map((label) => rect(label).left - inside.left));
labels.forEach((label) => {
  const name = rect(label);
  if (name.right > firstColumn[0].left + 0.5) {
    const into = round(name.right - firstColumn[0].left);
    faults.push(`"${label.textContent}" reaches ${into} px into the first column`);
  }
});
labels.forEach((label) => {
  const row = [...label.parentElement.children].indexOf(label);
  const middle = (rect(label).top + rect(label).bottom) / 2;
  if (middle < firstColumn[row].top || middle > firstColumn[row].bottom) {
    faults.push(`"${label.textContent}" is not beside row ${row + 1}`);
  }
});

box.scrollLeft = box.scrollWidth;
const lastColumn = cells.slice(-7).map(rect);
const endGap = inside.right - Math.max(...lastColumn.map((cell) => cell.right));
if (endGap < 0) faults.push(`the current week is clipped by ${round(-endGap)} px`);
else if (Math.abs(endGap - startGap) > 1) {
  faults.push(
    `the current week has ${round(endGap)} px of room, the first week ${round(startGap)} px`);
}
// Scrolled to the current week, the names stay on top of the weeks that pass under them.
labels.forEach((label) => {
  const name = rect(label);
  const hit = document.elementFromPoint(name.left + 2, (name.top + name.bottom) / 2);
  if (!label.parentElement.contains(hit)) {
    faults.push(`the cells paint over "${label.textContent}"`);
  }
});
return faults;
'''

# Opening transitions over; endless ones (the whale's) never end and move nothing measured.
_SETTLED = '''
return document.getAnimations().every((animation) =>
  animation.playState !== 'running' || animation.effect?.getComputedTiming().endTime === Infinity);
'''


class YearGridsTest(unittest.TestCase):
    def setUp(self):
        self.profile = Profile()
        self.addCleanup(self.profile.remove)
        self.driver = WebDriver(self.profile, PROGRAM)
        self.addCleanup(self.driver.quit)
        pid = self.driver.program_pid()
        self.window = wait_for(lambda: windows_of(pid), what='the window')[0]
        os.makedirs(SHOTS, exist_ok=True)

    def load(self, weekStartsMonday, theme, lang):
        document = {
            'version': 1,
            'habits': [dict(HABIT, id='water', name='Вода', order=0)],
            'settings': {'weekStartsMonday': weekStartsMonday, 'theme': theme, 'lang': lang},
            'entries': {'water': {}},
        }
        self.driver.execute(
            "localStorage.setItem('vorenta-data-v1', arguments[0]);"
            "localStorage.setItem('vorenta-onboarded', '1');",
            json.dumps(document),
        )
        self.driver.go('vorenta://app/index.html')
        wait_for(
            lambda: self.driver.text_of('[data-testid="habit-count"]') == '1', what='the habit'
        )

    def resize(self, width):
        run('xdotool', 'windowsize', self.window, str(width), '900')
        wait_for(lambda: self.driver.execute('return innerWidth') == width, what=f'{width} px')

    def open(self, selector, ready, name):
        self.driver.click(selector)
        wait_for(
            lambda: self.driver.execute(f'return !!document.querySelector({ready!r})'), what=name
        )
        wait_for(lambda: self.driver.execute(_SETTLED), what=f'the {name} to settle')

    def close(self):
        self.driver.execute("document.querySelector('.dialog-head button').click();")
        wait_for(
            lambda: self.driver.execute("return !document.querySelector('.dialog')"),
            what='the dialog to close',
        )

    def shoot(self, name):
        with open(os.path.join(SHOTS, name + '.png'), 'wb') as picture:
            picture.write(base64.b64decode(self.driver.command('GET', '/screenshot')))

    def faults(self, *selectors):
        return self.driver.execute(_FAULTS, *selectors)

    maxDiff = None

    def test_history_and_heat_map_keep_names_beside_and_scrollbar_below_the_cells(self):
        looks = {True: ('dark', 'ru'), False: ('light', 'en')}
        found = {}
        for monday, (theme, lang) in looks.items():
            self.load(monday, theme, lang)
            for width in WIDTHS:
                self.resize(width)
                case = f'{"monday" if monday else "sunday"}-{theme}-{lang}-{width}'
                self.open('.habit-card .habit-titles', '.history-box .grid-cells', 'detail')
                self.shoot('detail-' + case)
                found[f'history, {case}'] = self.faults(
                    '.history-box .progress-grid', '.grid-cells > .cell', '.grid-weekdays span'
                )
                self.close()
                self.open(
                    'button[aria-label="Обзор"], button[aria-label="Overview"]',
                    '.year-grid-wrap',
                    'overview',
                )
                self.shoot('overview-' + case)
                found[f'heat map, {case}'] = self.faults('.year-grid-wrap', '.year-cell', None)
                self.close()
        self.assertEqual({case: faults for case, faults in found.items() if faults}, {})


if __name__ == '__main__':
    unittest.main()
