"""The desktop's default browser in the desktop tests (see StandInBrowser in desktop_test.py).

Usage: stand_in_browser.py RECORD [--follow] ADDRESS

Appends the address it was given to RECORD. With --follow it also loads a loopback address the
way a browser does: it follows every redirect, keeps the cookies the sites set, and appends
"<final address> <status> <page text>" to RECORD.pages. Addresses off loopback are only recorded:
the tests have no network.
"""

import http.cookiejar
import sys
import urllib.error
import urllib.parse
import urllib.request


def follow(address):
    opener = urllib.request.build_opener(
        urllib.request.ProxyHandler({}),
        urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()),
    )
    try:
        with opener.open(address, timeout=30) as answer:
            return answer.geturl(), answer.status, answer.read().decode('utf-8', 'replace')
    except urllib.error.HTTPError as error:
        return error.geturl(), error.code, error.read().decode('utf-8', 'replace')
    except OSError as error:
        return address, 0, str(error)


def main(arguments):
    record, rest = arguments[0], arguments[1:]
    following = rest[:1] == ['--follow']
    address = rest[-1]
    with open(record, 'a', encoding='utf-8') as opened:
        opened.write(address + '\n')
    if following and urllib.parse.urlsplit(address).hostname in ('127.0.0.1', '::1'):
        final, status, text = follow(address)
        with open(record + '.pages', 'a', encoding='utf-8') as pages:
            pages.write(f'{final} {status} {" ".join(text.split())}\n')


if __name__ == '__main__':
    main(sys.argv[1:])
