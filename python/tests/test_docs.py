"""The examples in the docstrings run as written."""

import doctest

import tarvik
import tarvik._tarvik


def test_docstring_examples_run():
    for module in (tarvik, tarvik._tarvik):
        result = doctest.testmod(module, optionflags=doctest.ELLIPSIS)
        assert result.attempted > 0 and result.failed == 0, module.__name__


def test_everything_has_a_docstring():
    for name in tarvik.__all__:
        item = getattr(tarvik, name)
        if callable(item):
            assert item.__doc__ and len(item.__doc__) > 40, name
