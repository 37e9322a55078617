import { describe, expect, it } from 'vitest';
import { amountInWords, capitalizeFirst, englishNumberWords, frenchNumberWords } from './amountInWords';

describe('amountInWords', () => {
  it.each([
    [0, 'XOF', 'fr', 'Zéro francs CFA'],
    [1, 'XOF', 'fr', 'Un franc CFA'],
    [71, 'XOF', 'fr', 'Soixante et onze francs CFA'],
    [80, 'XOF', 'fr', 'Quatre-vingts francs CFA'],
    [80_000, 'XOF', 'fr', 'Quatre-vingt mille francs CFA'],
    [91, 'XOF', 'fr', 'Quatre-vingt-onze francs CFA'],
    [200, 'XOF', 'fr', 'Deux cents francs CFA'],
    [200_000, 'XOF', 'fr', 'Deux cent mille francs CFA'],
    [1_001, 'XOF', 'fr', 'Mille un francs CFA'],
    [2_000_000, 'XOF', 'fr', 'Deux millions de francs CFA'],
    [2_500_000, 'XOF', 'fr', 'Deux millions cinq cent mille francs CFA'],
    [200_000_000, 'XOF', 'fr', 'Deux cents millions de francs CFA'],
    [123_456, 'EUR', 'fr', 'Mille deux cent trente-quatre euros et cinquante-six centimes'],
    [1, 'EUR', 'fr', 'Zéro euros et un centime'],
    [123_456, 'USD', 'en', 'One thousand two hundred thirty-four US dollars and fifty-six cents'],
    [1_250, 'TND', 'fr', 'Un dinar tunisien et deux cent cinquante millimes'],
    [1_500, 'BHD', 'en', 'One BHD and five hundred thousandths'],
    [1_201, 'MUR', 'fr', 'Douze MUR et un centièmes'],
    [1_000, 'jpy', 'fr', 'Mille JPY'],
    [21, 'XAF', 'en', 'Twenty-one CFA francs'],
    // French elides "de" before a vowel, with the typographic apostrophe.
    [100_000_000, 'EUR', 'fr', 'Un million d’euros'],
    [200_000_000, 'EUR', 'fr', 'Deux millions d’euros'],
    [300_000_000_000, 'EUR', 'fr', 'Trois milliards d’euros'],
    [100_000_050, 'EUR', 'fr', 'Un million d’euros et cinquante centimes'],
    [1_000_000_000_000, 'XOF', 'fr', 'Un billion de francs CFA'],
    [1_000_000, 'EUR', 'en', 'Ten thousand euros'],
    [2_000_000, 'XOF', 'en', 'Two million CFA francs'],
    [5, 'XOF', 'de', 'Five XOF'],
  ])('%d %s %s', (minor, currency, locale, text) => {
    expect(amountInWords(minor, currency, locale)).toBe(text);
  });

  // Every scale, once and twice, in both languages, up to the largest safe integer.
  it.each([
    [1, 'Un franc CFA', 'One CFA franc'],
    [2, 'Deux francs CFA', 'Two CFA francs'],
    [1e3, 'Mille francs CFA', 'One thousand CFA francs'],
    [2e3, 'Deux mille francs CFA', 'Two thousand CFA francs'],
    [1e6, 'Un million de francs CFA', 'One million CFA francs'],
    [2e6, 'Deux millions de francs CFA', 'Two million CFA francs'],
    [1e9, 'Un milliard de francs CFA', 'One billion CFA francs'],
    [2e9, 'Deux milliards de francs CFA', 'Two billion CFA francs'],
    [1e12, 'Un billion de francs CFA', 'One trillion CFA francs'],
    [2e12, 'Deux billions de francs CFA', 'Two trillion CFA francs'],
    [1e15, 'Un billiard de francs CFA', 'One quadrillion CFA francs'],
    [2e15, 'Deux billiards de francs CFA', 'Two quadrillion CFA francs'],
    [1e15 + 1, 'Un billiard un francs CFA', 'One quadrillion one CFA francs'],
    [200e12, 'Deux cents billions de francs CFA', 'Two hundred trillion CFA francs'],
    [999_999_999_999_999, 'Neuf cent quatre-vingt-dix-neuf billions neuf cent quatre-vingt-dix-neuf milliards neuf cent quatre-vingt-dix-neuf millions neuf cent quatre-vingt-dix-neuf mille neuf cent quatre-vingt-dix-neuf francs CFA',
      'Nine hundred ninety-nine trillion nine hundred ninety-nine billion nine hundred ninety-nine million nine hundred ninety-nine thousand nine hundred ninety-nine CFA francs'],
    [Number.MAX_SAFE_INTEGER, 'Neuf billiards sept billions cent quatre-vingt-dix-neuf milliards deux cent cinquante-quatre millions sept cent quarante mille neuf cent quatre-vingt-onze francs CFA',
      'Nine quadrillion seven trillion one hundred ninety-nine billion two hundred fifty-four million seven hundred forty thousand nine hundred ninety-one CFA francs'],
  ])('%d XOF in every scale', (minor, fr, en) => {
    expect(amountInWords(minor, 'XOF', 'fr')).toBe(fr);
    expect(amountInWords(minor, 'XOF', 'en')).toBe(en);
  });

  it('words the largest safe amount of a currency with decimals', () => {
    expect(amountInWords(Number.MAX_SAFE_INTEGER, 'EUR', 'fr')).toBe(
      'Quatre-vingt-dix billions soixante et onze milliards neuf cent quatre-vingt-douze millions cinq cent quarante-sept mille quatre cent neuf euros et quatre-vingt-onze centimes',
    );
    expect(amountInWords(Number.MAX_SAFE_INTEGER, 'EUR', 'en')).toBe(
      'Ninety trillion seventy-one billion nine hundred ninety-two million five hundred forty-seven thousand four hundred nine euros and ninety-one cents',
    );
  });

  it('defaults to French and refuses a negative or fractional amount', () => {
    expect(amountInWords(1, 'XOF')).toBe('Un franc CFA');
    for (const bad of [-1, 1.5, Number.NaN, 2 ** 53]) expect(() => amountInWords(bad, 'XOF')).toThrow(new RangeError('INVALID_MINOR_AMOUNT'));
  });
});

describe('number words', () => {
  it.each([
    [17, 'dix-sept', 'seventeen'],
    [61, 'soixante et un', 'sixty-one'],
    [72, 'soixante-douze', 'seventy-two'],
    [81, 'quatre-vingt-un', 'eighty-one'],
    [99, 'quatre-vingt-dix-neuf', 'ninety-nine'],
    [180, 'cent quatre-vingts', 'one hundred eighty'],
    [201, 'deux cent un', 'two hundred one'],
    [80_000_000, 'quatre-vingts millions', 'eighty million'],
    [1_000_001_000, 'un milliard mille', 'one billion one thousand'],
    [999_999_999_999_999, 'neuf cent quatre-vingt-dix-neuf billions neuf cent quatre-vingt-dix-neuf milliards neuf cent quatre-vingt-dix-neuf millions neuf cent quatre-vingt-dix-neuf mille neuf cent quatre-vingt-dix-neuf',
      'nine hundred ninety-nine trillion nine hundred ninety-nine billion nine hundred ninety-nine million nine hundred ninety-nine thousand nine hundred ninety-nine'],
  ])('%d', (n, fr, en) => {
    expect(frenchNumberWords(n)).toBe(fr);
    expect(englishNumberWords(n)).toBe(en);
  });

  it('refuses what is not a whole number', () => {
    for (const bad of [-1, 0.5]) {
      expect(() => frenchNumberWords(bad)).toThrow(new RangeError('INVALID_INTEGER'));
      expect(() => englishNumberWords(bad)).toThrow(new RangeError('INVALID_INTEGER'));
    }
  });

  it('capitalizes the first character only', () => {
    expect(capitalizeFirst('échéance du x')).toBe('Échéance du x');
    expect(capitalizeFirst('')).toBe('');
  });
});
