import os
import tempfile

import pytest


@pytest.fixture
def workdir():
    """A fresh directory, under TESSARON_TEST_TMP when set (the build tree)."""
    base = os.environ.get("TESSARON_TEST_TMP")
    if base:
        os.makedirs(base, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=base) as d:
        yield d
