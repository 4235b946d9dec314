// Runs the glTF validator (npm gltf-validator) over test files meant to be valid glTF 2.0 and prints each
// file's error count, then the messages of any errors; exits 1 when a file has one.
// usage: node validate_fixtures.js VALIDATOR_DIR FILE...
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require(path.resolve(process.argv[2]));

(async () => {
  let failed = false;
  for (const file of process.argv.slice(3)) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
      uri: path.basename(file),
      externalResourceFunction: (uri) => Promise.resolve(new Uint8Array(fs.readFileSync(path.join(path.dirname(file), uri)))),
    });
    const errors = report.issues.messages.filter((m) => m.severity === 0);
    console.log(`${path.basename(file)} ${errors.length} errors`);
    for (const m of errors) console.log(`  ${m.code} ${m.pointer || ''} ${m.message}`);
    failed ||= errors.length > 0;
  }
  process.exit(failed ? 1 : 0);
})();
