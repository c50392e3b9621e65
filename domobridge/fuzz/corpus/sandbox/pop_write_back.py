cards = config['views'][0]['cards']
card = cards.pop(0)
config['views'][0]['cards'] = cards
