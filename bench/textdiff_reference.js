// Times the reference diff-match-patch engine on two texts with the settings the text-difference
// bench gives its own engine (one-second limit, line pass, semantic clean-up) and prints the
// seconds it took and how many pieces it gave.
//
// Usage: node textdiff_reference.js <module folder> <older text file> <newer text file>
'use strict';
const fs = require('fs');
const path = require('path');

const [moduleFolder, olderPath, newerPath] = process.argv.slice(2);
const DiffMatchPatch = require(path.join(moduleFolder, 'diff-match-patch'));
const older = fs.readFileSync(olderPath, 'utf8');
const newer = fs.readFileSync(newerPath, 'utf8');

const engine = new DiffMatchPatch();
engine.Diff_Timeout = 1.0;
const start = process.hrtime.bigint();
const diffs = engine.diff_main(older, newer, true);
engine.diff_cleanupSemantic(diffs);
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
process.stdout.write(`${seconds} ${diffs.length}\n`);
