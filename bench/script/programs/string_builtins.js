// A 1 MB CSV text split into its fields and joined again, one replacement of every "beta", ten scans for
// a field found only at the end, an upper-case copy and 10^5 fixed-point formats. Prints a sum of lengths.
function bench(rows, formats) {
  const csv = "alpha,12345,beta,678.25,gamma;".repeat(rows) + "omega";
  const fields = csv.split(",");
  const joined = fields.join("|");
  const replaced = csv.replaceAll("beta", "BETA!");
  let found = 0;
  for (let i = 0; i < 10; i++) found += csv.indexOf("omega") + 1;
  const upper = csv.toUpperCase();
  let width = 0;
  for (let i = 1; i <= formats; i++) width += (i / 7).toFixed(2).padStart(8, " ").length;
  return fields.length + joined.length + replaced.length + found + upper.length + width;
}
console.log(bench(35000, 100000).toFixed(0));
