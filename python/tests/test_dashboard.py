"""The simulator's dashboard in a real browser: headless Chromium driven by
Selenium against ovix-frontsim, while clients of the library trade on it.
Without a browser the tests are skipped, unless CI or OVIX_REQUIRE_BROWSER is
set: then a browser that cannot start fails the run. A screenshot of each
view goes to OVIX_SCREENSHOT_DIR."""

import json
import os
import pathlib
import shutil
import tempfile
import urllib.error
import urllib.request

import pytest

import ovixtrader
from ovixtrader import codes
from conftest import wait_for

REQUIRED = bool(os.environ.get("CI") or os.environ.get("OVIX_REQUIRE_BROWSER"))
VIEWS = ["instruments", "books", "tape", "user", "sessions", "topics", "figures", "controls"]


def start_browser(profile):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    # Without the background-networking flags the browser calls out on its
    # own, which a closed network refuses.
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=1400,1800", f"--user-data-dir={profile}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses root
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    driver_path = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    return webdriver.Chrome(service=Service(driver_path), options=options)


@pytest.fixture(scope="module")
def browser():
    profile = tempfile.mkdtemp(prefix="ovix-dashboard-profile-")
    try:
        driver = start_browser(profile)
    except Exception as error:  # no Selenium, no Chromium, or it would not start
        shutil.rmtree(profile, ignore_errors=True)
        message = f"no browser to test the dashboard in: {type(error).__name__}: {error}"
        if REQUIRED:
            pytest.fail(message)
        pytest.skip(message)
    driver.set_script_timeout(10)
    yield driver
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)


class Page:
    """The dashboard of one simulator in the browser."""

    def __init__(self, browser, frontsim):
        self.browser = browser
        self.origin = frontsim.admin_url.rsplit("/", 1)[0]
        browser.get("about:blank")
        browser.get_log("browser")
        browser.get_log("performance")
        browser.get(self.origin + "/")
        assert self.wait_js("return document.getElementById('link').textContent === 'live'")

    def wait_js(self, script, timeout=5.0):
        return wait_for(lambda: self.browser.execute_script(script), timeout)

    def select_user(self, user):
        assert self.wait_js(f"return document.querySelector(\"#user-select option[value='{user}']\")")
        self.browser.execute_script(
            "const s = document.getElementById('user-select');"
            "s.value = arguments[0]; s.dispatchEvent(new Event('change'));", user)
        assert self.wait_js(
            f"return document.getElementById('user-name').textContent === '{user}'")

    def click(self, css, confirm=True):
        from selenium.webdriver.common.by import By

        self.browser.find_element(By.CSS_SELECTOR, css).click()
        if confirm:
            assert wait_for(lambda: self.has_alert(), 5)
            self.browser.switch_to.alert.accept()

    def has_alert(self):
        from selenium.common.exceptions import NoAlertPresentException

        try:
            self.browser.switch_to.alert
            return True
        except NoAlertPresentException:
            return False

    def answer(self):
        return self.browser.execute_script("return document.getElementById('answer').textContent")

    def account(self, investor):
        return self.browser.execute_script(
            "const row = document.querySelector(`#accounts tr[data-investor='${arguments[0]}']`);"
            "if (!row) return null; const values = {};"
            "for (const td of row.querySelectorAll('td[data-field]'))"
            "  values[td.dataset.field] = Number(td.dataset.value);"
            "return values;", investor)

    def screenshots(self):
        from selenium.webdriver.common.by import By

        folder = pathlib.Path(os.environ.get("OVIX_SCREENSHOT_DIR", "dashboard-screenshots"))
        folder.mkdir(parents=True, exist_ok=True)
        self.browser.save_screenshot(str(folder / "dashboard.png"))
        for view in VIEWS:
            self.browser.find_element(By.ID, f"view-{view}").screenshot(str(folder / f"{view}.png"))


@pytest.fixture
def page(browser, frontsim):
    return Page(browser, frontsim)


def query_account(client):
    client.callback.events.clear()
    query = ovixtrader.QryInvestorAccountField(BrokerID="0001", InvestorID=client.investor)
    # Queries are limited to one a second: a refused one is asked again.
    assert wait_for(lambda: client.api.req_qry_investor_account(query, client.request_id()) == 0)
    event = client.callback.wait("qry_account", lambda event: event[4])
    assert event is not None and event[2].ErrorID == 0
    return event[1]


def test_the_page_loads_without_errors_and_asks_only_the_simulator(page, browser):
    assert page.wait_js("return document.querySelector('#instruments tr[data-instrument=ab2701]')")
    assert page.wait_js("return document.querySelector('.ladder[data-instrument=ab2701]')")
    errors = [entry for entry in browser.get_log("browser") if entry["level"] == "SEVERE"]
    assert errors == []
    urls = set()
    for entry in browser.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            urls.add(message["params"]["request"]["url"])
    assert urls and all(url.startswith(page.origin + "/") for url in urls), urls


def test_orders_reach_the_book_the_orders_the_tape_and_the_account(page, clients):
    buyer = clients.logged_in("u1")
    seller = clients.logged_in("u2")
    page.select_user("0001/u1")
    buyer.order(direction=codes.DIRECTION_BUY, price=5010.0, volume=2, UserOrderLocalID="b1")
    _, echoed, info, _, _ = buyer.callback.wait("rsp_order")
    assert info.ErrorID == 0
    sys_id = echoed.OrderSysID
    assert page.wait_js(
        "return document.querySelector(\".ladder[data-instrument=ab2701] tr.own[data-side=bid][data-price='5010']\")",
        timeout=1.0)
    assert page.wait_js(
        f"return document.querySelector(\"#user-orders tr[data-order='{sys_id}'][data-status='3']\")",
        timeout=1.0)

    seller.order(direction=codes.DIRECTION_SELL, price=5010.0, volume=2)
    assert buyer.callback.wait("trade") is not None
    assert page.wait_js(
        "return [...document.querySelectorAll('#tape tbody tr')].some("
        "  (tr) => tr.textContent.includes('5,010.00') && tr.textContent.includes('90001'))",
        timeout=1.0)
    assert page.wait_js(
        f"return document.querySelector(\"#user-orders tr[data-order='{sys_id}'][data-status='0']\")",
        timeout=1.0)
    assert not page.wait_js(
        "return document.querySelector('.ladder[data-instrument=ab2701] tr.own')", timeout=0.3)
    asked = query_account(buyer)
    expected = {"balance": asked.DynamicRights, "available": asked.Available,
                "margin": asked.Margin, "frozen": asked.FrozenMargin,
                "close_profit": asked.CloseProfit}
    assert wait_for(lambda: {k: v for k, v in (page.account("90001") or {}).items()
                             if k in expected} == expected, 2.0), (page.account("90001"), expected)
    page.screenshots()


def test_the_controls_close_a_session_halt_an_instrument_and_deposit(page, clients):
    trader = clients.logged_in("u1")
    other = clients.logged_in("u2")
    page.select_user("0001/u1")

    before = query_account(trader)
    page.browser.execute_script("document.getElementById('money-investor').value = '90001';"
                                "document.getElementById('money-amount').value = '1234.5';")
    page.click("button[data-money=deposit]", confirm=False)
    assert wait_for(lambda: '"ok":true' in page.answer())
    after = query_account(trader)
    assert (after.Deposit - before.Deposit, after.Available - before.Available) == (1234.5, 1234.5)
    assert wait_for(lambda: (page.account("90001") or {}).get("available") == after.Available, 2.0)

    page.click("#instruments tr[data-instrument=ab2701] button")
    assert wait_for(lambda: '"ok":true' in page.answer() and "halt ab2701" in page.answer())
    other.order(volume=1)
    _, _, info, _, _ = other.callback.wait("rsp_order")
    assert info.ErrorID != 0
    assert page.wait_js("return document.querySelector('#instruments td.halted')")
    page.click("#instruments tr[data-instrument=ab2701] button", confirm=False)  # resume
    assert page.wait_js("return !document.querySelector('#instruments td.halted')")

    sessions = page.browser.execute_script(
        "return [...document.querySelectorAll('#sessions tbody tr')].map("
        "  (tr) => [tr.dataset.session, tr.children[2].textContent])")
    session = next(id for id, user in sessions if user == "0001/u1")
    page.click(f"#sessions tr[data-session='{session}'] button")
    assert trader.callback.wait("lost") is not None
    assert other.callback.named("lost") == []


def test_a_clients_text_is_shown_as_text(page, clients, browser):
    client = clients.logged_in("u1")
    page.select_user("0001/u1")
    text = "<script>window.injected=1</script><b>bold</b>"
    client.order(volume=1, UserCustom=text)
    assert client.callback.wait("rsp_order") is not None
    assert page.wait_js("return [...document.querySelectorAll('#user-orders td')].some("
                        f"  (td) => td.textContent === {json.dumps(text)})")
    assert browser.execute_script(
        "return document.querySelectorAll('#user-orders script, #user-orders b').length") == 0
    assert browser.execute_script("return window.injected") is None


def test_a_post_without_the_token_is_refused(page, frontsim, browser):
    status = browser.execute_async_script(
        "const done = arguments[0];"
        "fetch('/dashboard/command', {method: 'POST', headers: {'Content-Type': 'application/json'},"
        "  body: JSON.stringify({command: 'halt', args: ['ab2701']})}).then((r) => done(r.status));")
    assert status == 403
    for headers in ({}, {"X-Ovix-Token": "0" * 32}):
        request = urllib.request.Request(
            page.origin + "/dashboard/command", headers={"Content-Type": "application/json", **headers},
            data=json.dumps({"command": "halt", "args": ["ab2701"]}).encode())
        with pytest.raises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(request, timeout=5)
        assert refused.value.code == 403
    # A page of another site cannot use the JSON commands either.
    request = urllib.request.Request(
        frontsim.admin_url, data=json.dumps({"line": "halt ab2701"}).encode(),
        headers={"Content-Type": "application/json", "Origin": "http://elsewhere.example"})
    with pytest.raises(urllib.error.HTTPError) as refused:
        urllib.request.urlopen(request, timeout=5)
    assert refused.value.code == 403
    assert frontsim.admin("sessions")["ok"]
    views = json.load(urllib.request.urlopen(page.origin + "/dashboard/views", timeout=5))
    assert views["instruments"][0]["status"] == "trading"
