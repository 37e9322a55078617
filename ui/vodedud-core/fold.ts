// Accent folding: the search key of names and places. The core embeds this
// file and reads the table from its text, so the core's city search and the
// interface's own lists fold in exactly the same way. Each entry is one
// character followed by its replacement; entries are separated by white space.
export const FOLD_PAIRS = `
  ´' ßss àa áa âa ãa äa åa æae çc èe ée êe ëe ìi íi
  îi ïi ðd ñn òo óo ôo õo öo øo ùu úu ûu üu ýy þth
  ÿy āa ăa ąa ćc ĉc ċc čc ďd đd ēe ĕe ėe ęe ěe ĝg
  ğg ġg ģg ĥh ħh ĩi īi ĭi įi ıi ĵj ķk ĸk ĺl ļl ľl
  ŀl łl ńn ņn ňn ŋn ōo ŏo őo œoe ŕr ŗr řr śs ŝs şs
  šs ţt ťt ŧt ũu ūu ŭu ůu űu ųu ŵw ŷy źz żz žz ƀb
  ƒf ƙk ơo ƭt ưu ƴy ǎa ǐi ǒo ǔu ǖu ǘu ǚu ǜu ǝe ǟa
  ǡa ǧg ǩk ǫo ǭo ǰj ǵg ǹn ǻa ȁa ȃa ȅe ȇe ȉi ȋi ȍo
  ȏo ȑr ȓr ȕu ȗu șs țt ȟh ȧa ȩe ȫo ȭo ȯo ȱo ȳy ɓb
  ɔo ɖd ɗd əe ɛe ɣg ɨi ɩi ɲn ʉu ʊu ʋv ʼ' ḁa ḃb ḅb
  ḇb ḉc ḋd ḍd ḏd ḑd ḓd ḕe ḗe ḙe ḛe ḝe ḟf ḡg ḣh ḥh
  ḧh ḩh ḫh ḭi ḯi ḱk ḳk ḵk ḷl ḹl ḻl ḽl ḿm ṁm ṃm ṅn
  ṇn ṉn ṋn ṍo ṏo ṑo ṓo ṕp ṗp ṙr ṛr ṝr ṟr ṡs ṣs ṥs
  ṧs ṩs ṫt ṭt ṯt ṱt ṳu ṵu ṷu ṹu ṻu ṽv ṿv ẁw ẃw ẅw
  ẇw ẉw ẋx ẍx ẏy ẑz ẓz ẕz ẖh ẗt ẘw ẙy ạa ảa ấa ầa
  ẩa ẫa ậa ắa ằa ẳa ẵa ặa ẹe ẻe ẽe ếe ềe ểe ễe ệe
  ỉi ịi ọo ỏo ốo ồo ổo ỗo ộo ớo ờo ởo ỡo ợo ụu ủu
  ứu ừu ửu ữu ựu ỳy ỵy ỷy ỹy ‘' ’'
`;

const FOLD_MAP: ReadonlyMap<string, string> = (() => {
  const map = new Map<string, string>();
  for (const piece of FOLD_PAIRS.split(/\s+/)) {
    if (piece === '') continue;
    const first = String.fromCodePoint(piece.codePointAt(0)!);
    map.set(first, piece.slice(first.length));
  }
  return map;
})();

/** Map of each folded character to its replacement, as read from the table. */
export function foldMap(): ReadonlyMap<string, string> {
  return FOLD_MAP;
}

/**
 * Folds a text for searching: lower case (each character by its own full
 * mapping, with no context rule, as the core does), combining marks
 * U+0300..U+036F dropped, then the table above applied.
 */
export function foldText(text: string): string {
  let out = '';
  for (const ch of text) {
    const lower = ch.toLowerCase();
    for (const c of lower) {
      const cp = c.codePointAt(0)!;
      if (cp >= 0x300 && cp <= 0x36f) continue;
      const rep = FOLD_MAP.get(c);
      out += rep === undefined ? c : rep;
    }
  }
  return out;
}
