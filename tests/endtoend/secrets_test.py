"""Credentials stay in the files: nothing that a program says, logs or traces shows one."""

import base64
import fcntl
import itertools
import os
import plistlib
import subprocess
import unittest
from pathlib import Path

from accountctl_case import ACCOUNTCTL
from device import CURRENT_VERSION, LEGACY_EXCHANGE, LEGACY_MAIL, SETTINGS, SETTINGS_COPY, run_host
from device_case import HOST, DeviceTest
from failed_saves_test import without_capabilities

DEVICES = Path(__file__).parent / "devices"
MARK = "S3CR3T"
ALL_CAPABILITIES = range(41)
HIDDEN = "<hidden>"
CREDENTIAL_KEYS = [
    "Password", "IMAP password", "OAuth Token", "access_token", "clientSecret", "Session-Cookie", "Cookies",
    "privateKey", "Encryption Key", "KeyMaterial", "Pass-Phrase", "Authorization", "com.example.credential.1",
    "pw", "userPw", "IMAPPass", "PIN", "OAuthState", "Bearer", "sessionId", "Session", "otpSeed", "OTP",
]
LEGACY_MAIL_ACCOUNTS = {
    "DeliveryAccounts": [{"AccountType": "SMTPAccount", "uniqueId": "SMTP"}],
    "MailAccounts": [{"AccountType": "GmailAccount", "uniqueId": "GMAIL", "Username": "ines"}],
}
LEGACY_EXCHANGE_ACCOUNTS = {
    "DAAccountsKey": [{"DAAccountConfigurationClass": "ASAccount", "DAAccountConfigurationAccountID": "EXCHANGE"}]
}
# What is refused is described in the log, and on the console where it was a legacy account.
REFUSED = {"Type": "Unheard of", "Class": "Nothing", "Identifier": "REFUSED"}
REFUSED_LEGACY = {"MailAccounts": [{"uniqueId": "NO CLASS"}]}
UNFIXABLE = {"Type": "Mail", "Class": "Unheard of", "Identifier": "UNFIXABLE"}


class Planter:
    """Puts marked secrets into every dictionary of a property list, each of them another, of every kind in turn."""

    def __init__(self):
        self._numbers = itertools.count()

    def plant(self, value):
        if isinstance(value, list):
            return [self.plant(element) for element in value]
        if not isinstance(value, dict):
            return value
        planted = {key: self.plant(element) for key, element in value.items()}
        for key in CREDENTIAL_KEYS:
            planted[key] = self._secret()
        planted["Picture"] = f"{MARK}-{next(self._numbers)}".encode()
        planted["Server"] = f"https://june:{MARK}-{next(self._numbers)}@example.com/path"
        planted["Servers"] = {"All": [f"imap://{MARK}-{next(self._numbers)}@example.com"]}
        return planted

    def _secret(self):
        number = next(self._numbers)
        text = f"{MARK}-{number}"
        kinds = [text, text.encode(), [text], {"Inner": text, "Deeper": [{"Value": text}]}]
        return kinds[number % len(kinds)]


def shown_in(text):
    """The first secret in the text, plain or as its bytes are usually written; nothing where there is none."""
    forms = [MARK, MARK.encode().hex(), base64.b64encode(MARK.encode()).decode()[:8]]
    return next((text[max(0, place - 60) : place + 60] for form in forms if (place := text.find(form)) >= 0), None)


class Secrets(DeviceTest):
    def planted_device(self, settings, mail=None, exchange=None):
        device = self.device()
        planter = Planter()
        for path, content in ((SETTINGS, settings), (LEGACY_MAIL, mail), (LEGACY_EXCHANGE, exchange)):
            if content is not None:
                device.write_plist(path, planter.plant(content))
        return device

    def assert_shows_none(self, run, trace=None):
        said = "\n".join([*run.output, *run.errors])
        if trace is not None:
            said += trace.read_text(encoding="utf-8")
        self.assertIsNone(shown_in(said))
        return said

    def migrate(self, device, *options):
        run = device.migrate(HOST, *options)
        said = self.assert_shows_none(run, device.root.with_name(device.root.name + ".trace"))
        self.assertIn(HIDDEN, said)
        return run

    def test_of_any_version_are_in_the_files_and_in_no_output(self):
        for version in range(CURRENT_VERSION + 1):
            with self.subTest(version=version):
                golden = plistlib.loads((DEVICES / f"version-{version:02}" / "settings.plist").read_bytes())
                golden["Accounts"] += [REFUSED, UNFIXABLE]
                device = self.planted_device(golden, LEGACY_MAIL_ACCOUNTS, LEGACY_EXCHANGE_ACCOUNTS)
                planted = device.read(SETTINGS)
                self.assertEqual(0, self.migrate(device).status)
                self.assertIn(MARK.encode(), device.read(SETTINGS))
                self.assertEqual(planted, device.read(SETTINGS_COPY))
                self.ask_about_accounts(device)

    def test_of_legacy_accounts_that_are_refused_are_in_no_output(self):
        device = self.planted_device({"Version": 0, "Accounts": []}, REFUSED_LEGACY, {"DAAccountsKey": ["no dictionary", {}]})
        run = self.migrate(device)
        self.assertTrue([line for line in run.console() if "Could not convert the description" in line])

    def test_of_a_save_that_fails_are_in_no_output(self):
        device = self.device()
        device.write_plist(LEGACY_MAIL, Planter().plant(LEGACY_MAIL_ACCOUNTS))
        device.path(SETTINGS).mkdir()
        run = self.migrate(device)
        self.assertIn("Failed to save accounts to filesystem.", run.messages())

    def test_are_in_no_explanation(self):
        usage = "\n".join(run_host(HOST, "--help").output)
        for option in ("--explain", "--dry-run"):
            if option not in usage:
                continue
            with self.subTest(option):
                golden = plistlib.loads((DEVICES / "version-00" / "settings.plist").read_bytes())
                self.migrate(self.planted_device(golden, LEGACY_MAIL_ACCOUNTS, LEGACY_EXCHANGE_ACCOUNTS), option)

    @unittest.skipIf(os.environ["SANITIZE"], "a sanitizer looks at the process itself")
    def test_in_memory_are_kept_from_core_files_and_from_programs_of_the_same_user(self):
        device = self.device(Version=CURRENT_VERSION)
        lock = device.path("tmp/AccountMigrationInProgress")
        lock.parent.mkdir(mode=0o1777)
        as_user = {"preexec_fn": without_capabilities(*ALL_CAPABILITIES), "stderr": subprocess.PIPE}
        with open(lock, "xb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            with subprocess.Popen([HOST, "--root", device.root], **as_user) as host:
                self.assertIn(b"waiting for", host.stderr.readline())
                looked = subprocess.run(["cat", f"/proc/{host.pid}/maps"], stdout=subprocess.PIPE, check=False, **as_user)
                fcntl.flock(held, fcntl.LOCK_UN)
        self.assertEqual((1, b""), (looked.returncode, looked.stdout))

    def ask_about_accounts(self, device):
        for words in (["list"], ["list", "--json"]):
            self.ask(device, *words)
        for account in device.read_plist(SETTINGS)["Accounts"]:
            for words in (["show"], ["show", "--json"]):
                said = self.ask(device, *words, account["Identifier"])
                if "Password" in account:  # else the run made the account
                    self.assertIn(HIDDEN, said)

    def ask(self, device, *words):
        run = run_host(ACCOUNTCTL, "--root", device.root, *words)
        self.assertEqual(0, run.status, (words, run.errors))
        return self.assert_shows_none(run)


if __name__ == "__main__":
    unittest.main()
