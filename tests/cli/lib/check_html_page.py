"""tameval's page in a real browser (headless Chromium through chromedriver).

    check_html_page.py PAGE_DIR REPORT.json TAKES.tsv SCRATCH SHOTS_DIR

Loads PAGE_DIR/index.html from file:// and checks what a person would meet: no console error,
every picture loaded (each scrolled into view first, as they load lazily), every sound's length
known once its metadata is in, no sideways scroll at a desk's and a phone's width, the names with
a script in them shown as text and never run, each count of the confusion matrix listing exactly
its takes when chosen (by a click, and once by the keyboard alone, its focus visible), and the
page's numbers equal to the JSON report's. A screenshot at each size goes to SHOTS_DIR. Exit
status 0, or 1 with one line a fault.
"""

import atexit
import json
import os
import pathlib
import shutil
import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

page_dir, report_file, tsv_file, scratch, shots = sys.argv[1:6]
faults = []


def fault(text):
    faults.append(text)
    print("FAIL:", text, file=sys.stderr)


def tsv_unescaped(field):
    out, i = "", 0
    while i < len(field):
        if field[i] == "\\" and i + 1 < len(field):
            out += {"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}.get(field[i + 1], field[i + 1])
            i += 2
        else:
            out += field[i]
            i += 1
    return out


report = json.loads(pathlib.Path(report_file).read_text())
rows = [line.split("\t") for line in pathlib.Path(tsv_file).read_text().splitlines()[1:]]
takes = [(tsv_unescaped(r[0]), tsv_unescaped(r[1]), tsv_unescaped(r[2])) for r in rows]
untrained = {t["path"] for t in report["too_short"] if t["tried_as_template"]}

options = webdriver.ChromeOptions()
for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + os.path.join(scratch, "chromium-profile")):
    options.add_argument(flag)
if os.geteuid() == 0:
    options.add_argument("--no-sandbox")
options.binary_location = shutil.which("chromium")
options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
atexit.register(driver.quit)  # the browser ends with the check, however it ends
driver.set_script_timeout(20)
address = pathlib.Path(page_dir, "index.html").resolve().as_uri()


# A desktop's window of each size: a phone's browser would widen its viewport to the content and so
# hide a page too wide for it.
def size(width, height):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1,
                            "mobile": False})
    driver.get(address)


def console_errors(where):
    for entry in driver.get_log("browser"):
        if entry["level"] in ("SEVERE", "ERROR"):
            fault(f"{where}: console: {entry['message']}")


def page_checks(width, height):
    where = f"{width}x{height}"
    size(width, height)
    # Every picture, scrolled into view so that it loads, then its natural width.
    images = driver.find_elements(By.TAG_NAME, "img")
    for image in images:
        driver.execute_script("arguments[0].scrollIntoView()", image)
        loaded = driver.execute_async_script(
            "const [img, done] = arguments;"
            "if (img.complete) done(img.naturalWidth);"
            "else { img.addEventListener('load', () => done(img.naturalWidth));"
            "       img.addEventListener('error', () => done(0)); }", image)
        if not loaded:
            fault(f"{where}: the picture {image.get_attribute('src')} did not load")
        if not image.get_attribute("alt"):
            fault(f"{where}: the picture {image.get_attribute('src')} has no alternative text")
    # Every sound's length, once its metadata is in.
    sounds = driver.find_elements(By.TAG_NAME, "audio")
    for sound in sounds:
        duration = driver.execute_async_script(
            "const [a, done] = arguments;"
            "if (a.readyState >= 1) done(a.duration);"
            "else { a.addEventListener('loadedmetadata', () => done(a.duration));"
            "       a.addEventListener('error', () => done(-1)); a.load(); }", sound)
        if not (isinstance(duration, (int, float)) and duration > 0):
            fault(f"{where}: the sound {sound.get_attribute('src')} has no length ({duration})")
    driver.execute_script("window.scrollTo(0, 0)")
    wide, inner = driver.execute_script(
        "return [document.documentElement.scrollWidth, window.innerWidth]")
    if wide > inner:
        fault(f"{where}: the page scrolls sideways ({wide} px in {inner})")
    pathlib.Path(shots).mkdir(parents=True, exist_ok=True)
    driver.save_screenshot(os.path.join(shots, f"page-{where}.png"))
    tall = driver.execute_script("return document.documentElement.scrollHeight")
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": min(tall, 12000), "deviceScaleFactor": 1,
                            "mobile": False})
    driver.save_screenshot(os.path.join(shots, f"page-{where}-whole.png"))
    console_errors(where)
    return len(images), len(sounds)


pictures, sounds = page_checks(1280, 800)
cards = len(driver.find_elements(By.CSS_SELECTOR, "article.take"))
if not cards or pictures != cards or sounds != cards:
    fault(f"{cards} takes shown, with {pictures} pictures and {sounds} sounds")
page_checks(390, 844)

# Nothing of the names ran, and they are shown as they are.
size(1280, 800)
if driver.execute_script("return window.pwned") is not None:
    fault("a script in a name ran")
if len(driver.find_elements(By.TAG_NAME, "script")) != 1:
    fault("the page holds another script than its own")
text = driver.find_element(By.TAG_NAME, "body").text
for name in [label for label in report["labels"] if "<script>" in label] + \
        [path for path, _, _ in takes if "<script>" in path]:
    if name not in text:
        fault(f"the name {name!r} is not shown as text")

# The page's numbers against the report's.
page = driver.execute_script("""
    const number = (e, key) => Number(e.getAttribute(key));
    const scores = document.querySelector('table.scores tbody tr');
    const matrix = document.querySelector('section.matrix');
    return {
        takes: Number(document.querySelector('[data-fact=takes] [data-value]')
                          .getAttribute('data-value')),
        tested: number(scores.querySelector('[data-tested]'), 'data-tested'),
        correct: number(scores.querySelector('[data-correct]'), 'data-correct'),
        rows: [...matrix.querySelectorAll('table.confusion tbody tr')]
                  .map(r => r.getAttribute('data-row')),
        columns: [...matrix.querySelectorAll('table.confusion thead th')]
                     .map(c => c.getAttribute('data-column')),
        counts: [...matrix.querySelectorAll('table.confusion tbody tr')]
                    .map(r => [...r.querySelectorAll('td')].map(c => number(c, 'data-count'))),
        per_label: [...matrix.querySelectorAll('table.per-label tbody tr')].map(r => ({
            label: r.getAttribute('data-label'),
            tested: number(r.querySelector('[data-tested]'), 'data-tested'),
            correct: number(r.querySelector('[data-correct]'), 'data-correct')})),
        not_ended: [...document.querySelectorAll('article.take')]
                       .filter(t => t.querySelector('.spoken').textContent
                                     .includes('not ended by the recording rule'))
                       .map(t => t.getAttribute('data-path')),
        too_short: [...document.querySelectorAll('article.take')]
                       .filter(t => t.querySelector('.verdict').textContent.includes('Too short'))
                       .map(t => t.getAttribute('data-path')),
        skipped: document.querySelectorAll('[data-skipped]').length,
    };""")
expected = {
    "takes": report["takes"], "tested": report["tested"], "correct": report["correct"],
    "rows": report["confusion"]["rows"], "columns": report["confusion"]["columns"],
    "counts": report["confusion"]["counts"],
    "per_label": [{k: p[k] for k in ("label", "tested", "correct")} for p in report["per_label"]],
    "not_ended": sorted(report["not_ended_by_rule"]),
    "too_short": sorted(t["path"] for t in report["too_short"]), "skipped": len(report["skipped"]),
}
page["not_ended"].sort()
page["too_short"].sort()
for key, value in expected.items():
    if page[key] != value:
        fault(f"the page's {key} {page[key]!r}, the report's {value!r}")


# Each count of the matrix, chosen, lists exactly its takes and shows only their cards.
def cell_takes(row, column):
    out = set()
    for path, label, decision in takes:
        if label != row or path in untrained:
            continue
        decided = "none" if decision == "too-short" else decision
        if decided == column:
            out.add(path)
    return out


def shown_cell():
    panels = [p for p in driver.find_elements(By.CSS_SELECTOR, ".cell-takes") if p.is_displayed()]
    if len(panels) != 1:
        return None, None
    listed = {li.get_attribute("data-path") for li in panels[0].find_elements(By.TAG_NAME, "li")}
    shown_cards = {c.get_attribute("data-path")
                   for c in driver.find_elements(By.CSS_SELECTOR, "article.take")
                   if c.is_displayed()}
    return listed, shown_cards


all_cards = {c.get_attribute("data-path")
             for c in driver.find_elements(By.CSS_SELECTOR, "article.take")}
rows_seen = report["confusion"]["rows"]
columns_seen = report["confusion"]["columns"]
links = driver.find_elements(By.CSS_SELECTOR, "table.confusion td a")
if len(links) != sum(1 for row in report["confusion"]["counts"] for n in row if n > 0):
    fault(f"{len(links)} counts are links, not one for each cell with takes")
for r, row in enumerate(rows_seen):
    for c, column in enumerate(columns_seen):
        if report["confusion"]["counts"][r][c] == 0:
            continue
        link = driver.find_element(
            By.CSS_SELECTOR, f"section.matrix tbody tr:nth-child({r + 1}) td:nth-of-type({c + 1}) a")
        link.click()
        listed, shown_cards = shown_cell()
        want = cell_takes(row, column)
        if listed != want:
            fault(f"the cell {row!r} decided {column!r} lists {listed}, not {want}")
        elif shown_cards != want & all_cards:
            fault(f"the cell {row!r} decided {column!r} shows the cards {shown_cards}")
driver.find_element(By.ID, "show-all").click()
if {c.get_attribute("data-path") for c in driver.find_elements(By.CSS_SELECTOR, "article.take")
        if c.is_displayed()} != all_cards:
    fault("'Show all takes' does not show every card again")

# The keyboard alone: tabbing reaches a count, its focus is drawn, and Enter lists its takes.
size(390, 844)
body = driver.find_element(By.TAG_NAME, "body")
reached = None
for _ in range(60):
    driver.switch_to.active_element.send_keys(Keys.TAB)
    active = driver.switch_to.active_element
    if active.tag_name == "a" and driver.execute_script(
            "return arguments[0].closest('table.confusion') !== null", active):
        reached = active
        break
if reached is None:
    fault("the keyboard does not reach the confusion matrix")
else:
    outline = driver.execute_script(
        "const s = getComputedStyle(arguments[0]); return [s.outlineStyle, s.outlineWidth]",
        reached)
    if outline[0] == "none" or outline[1] in ("0px", ""):
        fault(f"the focused count has no visible focus ({outline})")
    reached.send_keys(Keys.ENTER)
    listed, _ = shown_cell()
    if not listed:
        fault("Enter on a count does not list its takes")
console_errors("after the clicks")
sys.exit(1 if faults else 0)
