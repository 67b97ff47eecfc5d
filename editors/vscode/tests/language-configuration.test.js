// The language configuration as VS Code reads it: every pattern must
// compile as a JavaScript regular expression (a string, or pattern and
// flags), and words, comments and indentation must follow RZL's rules.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('path');
const fs = require('fs');

const config = JSON.parse(
  fs.readFileSync(path.join(__dirname, '..', 'language-configuration.json'), 'utf8'));

function regex(rule) {
  return typeof rule === 'string' ? new RegExp(rule) : new RegExp(rule.pattern, rule.flags);
}

test('line comments start with !', () => {
  assert.strictEqual(config.comments.lineComment, '!');
  assert.strictEqual(config.comments.blockComment, undefined);
});

test('only parentheses are brackets; [ ] { } are letters in RZL', () => {
  assert.deepStrictEqual(config.brackets, [['(', ')']]);
});

test('word pattern takes whole identifiers, numbers and references', () => {
  const word = regex(config.wordPattern);
  const cases = [
    ['LIN_FREE(#1', 'LIN_FREE'],
    ['x1 := 2', 'x1'],
    ['H\u00f6jd := 1', 'H\u00f6jd'],
    ['#12.3,', '#12.3'],
    ['##40)', '##40'],
    ['1.E3 +', '1.E3'],
    ['.5;', '.5'],
    ['31.8E-3)', '31.8E-3'],
    ['2147480000;', '2147480000'],
  ];
  for (const [text, expected] of cases) {
    const m = text.match(word);
    assert.ok(m, text);
    assert.strictEqual(m[0], expected, text);
  }
});

test('indentation follows the blocks, in any case', () => {
  const increase = regex(config.indentationRules.increaseIndentPattern);
  const decrease = regex(config.indentationRules.decreaseIndentPattern);
  const cases = [
    // line, indents the next line, outdents itself
    ['BEGINMODULE', true, false],
    ['  if a > 1 then', true, false],
    ['  ELIF b = 2 THEN ! other case', true, true],
    ['  Else', true, true],
    ['  FOR i := 1 TO n DO', true, false],
    ['  IF a > 1 THEN GOTO x; ENDIF;', false, false],
    ['  x := 1;', false, false],
    ['  ENDIF;', false, true],
    ['  endfor;', false, true],
    ['ENDMODULE', false, true],
    ['  ELSEWHERE := 1;', false, false],
  ];
  for (const [line, inc, dec] of cases) {
    assert.strictEqual(increase.test(line), inc, `increase: ${line}`);
    assert.strictEqual(decrease.test(line), dec, `decrease: ${line}`);
  }
});
